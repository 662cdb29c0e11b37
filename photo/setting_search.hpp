// The search: which colour count and byte price (or, with dither, run tolerance) make the
// best viewer for this frame. Without dither each try is a remap at a byte price: in the grid
// the cheapest one of plain colour error, then (but for a bare --min-ssim) the SSIM-aware one
// around the grid's choice, the most SSIM for the bytes (colour first when --max-bytes is at
// most a third of the uncompressed file, where runs cost colour most); with dither the greedy
// remap at its tolerance.
//
// The candidates of a small grid are made for real: a palette from libimagequant for its colour
// count, the run-aware remap with its byte price or tolerance, the file size from the codec's
// encoder (the same bytes the executable would hold) and SSIM, PSNR and the banding index
// against the full-colour frame, over the picture area only. Then the goal picks one:
//   default      relative to this picture: first the best it can look in the format is made
//                (256 colours, the plain remap: what --colours 256 --min-ssim 1 gives); then
//                the smallest file whose SSIM is at most kDefaultQualityLoss below the best's
//                and whose banding index is at most max(kVisibleBanding, the best's +
//                kBandingMargin) (of the files within 1 % of its size that reach it too, the
//                sharpest), or, when none reaches it, the one with the highest SSIM;
//   --quality-loss D  the same with D;
//   --min-ssim Q the smallest file with SSIM of at least Q, as above, banding aside;
//   --max-bytes N the highest SSIM among the files of at most N bytes (with Q or D as well:
//                the smallest of those that reach it, if any does); none fitting is a failure.
// Each colour count's grid is walked from the plain remap on, a few settings a round, and its
// sweep stops where the rest could not be chosen; then the settings between the last that can
// be chosen and the first that cannot are tried too. Once even a count's plain remap is below
// the SSIM asked for, fewer colours could not be chosen either, and their sweeps end.
// Without dither and but for a bare --min-ssim (whose --colours 256 --min-ssim 1 is the best,
// the plain remap), once the grid's walks are done, the SSIM-aware remap
// (photo/ssim_aware_remap.hpp) is swept and refined at the chosen candidate's colour count and
// the grid's next smaller one, around its byte price, beside the refinement of the grid (which
// a size alone asked for goes without: the SSIM-aware files are the ones it chooses), all its
// settings in one round and its refinement in one wide round:
// it costs several cheapest remaps a try, and gives more SSIM for the bytes (by default files 5
// to 10 % smaller for the same SSIM on the bench photos; where it bands more than allowed, as
// on a photo's sky, the cheapest remap's file stays the choice). The goal then chooses among all the candidates, of
// both remaps. 256 colours are tried by the plain remap alone (see startGrid).
// The tries are given out in rounds (SearchPlan) for the caller to run where it likes; the
// choice is the same however they are run.
#pragma once

#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"
#include "photo/picture_quality.hpp"
#include "photo/run_aware_remap.hpp"
#include "photo/whole_blocks.hpp"

namespace lumacoil::photo {

// The default goal is relative to the picture: SSIM at most this far below the best the
// format allows for it, and no visible banding where the best shows none.
inline constexpr double kDefaultQualityLoss = 0.005;
inline constexpr double kVisibleBanding = 2.5;
inline constexpr double kBandingMargin = 0.5;
inline constexpr int kDefaultColours = 256;

struct SearchGoal {
    int maxColours = kDefaultColours;         // 2 to 256
    std::optional<std::size_t> maxBytes{};    // --max-bytes
    std::optional<double> minSsim{};          // --min-ssim: an absolute goal
    std::optional<double> qualityLoss{};      // --quality-loss; kDefaultQualityLoss by default
    double dither = 0;                        // --dither, the same for every candidate
    bool hasBars = false;                     // entry 0 is then the background
    Rgb background{};
    PictureArea area{};                       // what is scored: the picture without its bars
    std::optional<BlockGrid> blocks{};        // pixel art in exact blocks: each stays one colour
};

struct Candidate {
    int colours = 0;              // asked of libimagequant
    std::size_t paletteSize = 0;  // entries after merging in DAC space
    RemapMethod remap{};
    std::size_t bytes = 0;        // the viewer file, the smaller variant
    bool compressed = false;
    PictureQuality quality{};
};

struct SearchResult {
    std::vector<Candidate> tried;       // in the plan's order
    std::optional<PictureQuality> best;  // for a relative goal: the best the format allows
    std::optional<double> minSsim;       // the SSIM the goal asked for, if any
    std::optional<double> maxBanding;    // the banding index the goal allowed, if any
    std::optional<std::size_t> chosen;  // into tried; none when no candidate fits maxBytes
    bool goalMet = false;               // the chosen one reaches the SSIM asked for
    DacPalette palette;                 // of the chosen candidate
    Indices indices;                    // of the chosen candidate
};

// The colour counts and remap methods of the search's grid: byte prices of the cheapest remap
// without dither, run tolerances of the greedy one with it; the first is a plain remap.
[[nodiscard]] std::vector<int> colourCountsFor(int maxColours);
[[nodiscard]] std::vector<RemapMethod> remapMethodsTried(double dither);

// The search in pieces, for a caller that runs the tries where it likes (threads, workers):
//
//   SearchPlan plan(goal);
//   PaletteStore palettes(frame, goal);
//   for (auto tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
//       std::vector<TryResult> done;
//       for (const Try& t : tries) done.push_back(runTry(frame, t, palettes));  // in any order, anywhere
//       plan.record(std::move(done));
//   }
//   SearchResult result = plan.choose();
//
// The tries of one round depend on nothing but the rounds before, and the plan takes the
// results in its own order, so any way of running them gives the same choice.

// One try: the frame's palette of up to `colours` colours and one remap to it.
struct Try {
    std::size_t id = 0;  // given by the plan, unique within it
    int colours = 0;
    RemapMethod remap{};
    bool hasBars = false;  // palette entry 0 is then `background`
    Rgb background{};
    PictureArea area{};    // scored
    std::optional<BlockGrid> blocks{};  // each made one colour after the remap
    // Made ahead, once the try is done, where the plan expects to sweep this method next: the
    // SSIM-aware remap's rounds before the last for the try's palette (in its PaletteStore). It
    // changes no result, only when the work is done; a caller may leave it out.
    std::optional<SsimAwareRemap> prepare{};
};

struct TryResult {
    std::size_t id = 0;  // the try's
    Candidate candidate;
    DacPalette palette;
    Indices indices;
};

// The palettes of one frame, each colour count's made once for all the tries that ask for it,
// with the nearest colours the remaps measure against. Safe to share between threads.
class PaletteStore {
public:
    explicit PaletteStore(const Frame& frame) : frame_(frame) {}
    PaletteStore(const PaletteStore&) = delete;
    PaletteStore& operator=(const PaletteStore&) = delete;

    struct Entry {
        DacPalette palette;
        NearestColours nearest;
    };
    [[nodiscard]] const Entry& forTry(const Try& attempt);
    // Whether the palette of `colours` is made or being made.
    [[nodiscard]] bool holds(int colours);
    // The SSIM-aware remap's rounds before the last for the try's palette, made once for all
    // the prices that share them (SsimAwareRemap::leadPrice).
    [[nodiscard]] const SsimAwareLead& ssimAwareLead(const Try& attempt, const SsimAwareRemap& method);
    // What the tries' pictures are scored against.
    [[nodiscard]] const QualityReference& qualityReference(const PictureArea& area);

private:
    template <typename Key, typename Value, typename Make>
    const Value& madeOnce(std::map<Key, std::shared_future<std::shared_ptr<const Value>>>& made, const Key& key,
                          Make make);

    const Frame& frame_;
    std::mutex mutex_;
    std::map<int, std::shared_future<std::shared_ptr<const Entry>>> entries_;
    // By colour count, rounds, colour guard, colourFirst and the rounds' price: what a lead
    // depends on besides the frame.
    using LeadKey = std::tuple<int, int, double, bool, double>;
    std::map<LeadKey, std::shared_future<std::shared_ptr<const SsimAwareLead>>> leads_;
    // Kept while the store lives: a try may still be measuring against one.
    std::vector<std::pair<PictureArea, std::unique_ptr<const QualityReference>>> references_;
};

// Makes the try's viewer in memory and measures it: the bytes are the real encoder's.
[[nodiscard]] TryResult runTry(const Frame& frame, const Try& attempt, PaletteStore& palettes);

// Which tries a goal needs, round by round, and the goal's choice among their results.
class SearchPlan {
public:
    explicit SearchPlan(const SearchGoal& goal);
    ~SearchPlan();
    SearchPlan(SearchPlan&&) noexcept;
    SearchPlan& operator=(SearchPlan&&) noexcept;

    // The next round's tries; none once the search is over. Each round's results are
    // recorded before the next is asked for.
    [[nodiscard]] std::vector<Try> nextTries();
    // The results of the last round's tries, in any order.
    void record(std::vector<TryResult> results);
    // The goal's choice among everything kept (see the top of this header).
    [[nodiscard]] SearchResult choose();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole search, its tries run on up to `threads` threads at once (0: as many as the
// machine has cores).
[[nodiscard]] SearchResult searchSettings(const Frame& frame, const SearchGoal& goal, unsigned threads = 0);

}  // namespace lumacoil::photo
