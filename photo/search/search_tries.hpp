// The search's tries and their cache: a try is the frame's palette of a colour count and one
// remap to it, made into a viewer in memory and measured; the palettes, the SSIM-aware remap's
// leads and the quality references are made once per frame, for every try that needs them.
#pragma once

#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/remap/vocabulary.hpp"
#include "photo/search/search_goal.hpp"

namespace lumacoil::photo {

// One try: the frame's palette of up to `colours` colours and one remap to it.
struct Try {
    std::size_t id = 0;  // given by the plan, unique within it
    int colours = 0;
    RemapMethod remap{};
    bool hasBars = false;  // palette entry 0 is then `background`
    Rgb background{};
    PictureArea area{};    // scored
    std::optional<BlockGrid> blocks{};  // each made one colour after the remap
    // Whether the visible artefacts are measured too (else left at 0): the default's choice of
    // dither reads them of a few candidates only, and they cost about a third of a measure.
    bool measureArtefacts = true;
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
    // The palette of `colours` as another store of the same frame and search made it (the
    // page's workers each keep a store, and hand on what one made instead of making it again);
    // kept only when this store does not hold that count yet.
    void give(int colours, Entry entry);
    // The SSIM-aware remap's rounds before the last for the try's palette, made once for all
    // the prices that share them (SsimAwareRemap::leadPrice).
    [[nodiscard]] const SsimAwareLead& ssimAwareLead(const Try& attempt, const SsimAwareRemap& method);
    // What a lead depends on besides the frame: the colour count, the rounds, the colour guard,
    // colourFirst and the rounds' price.
    using LeadKey = std::tuple<int, int, double, bool, double>;
    [[nodiscard]] static LeadKey leadKeyOf(int colours, const SsimAwareRemap& method);
    [[nodiscard]] bool holdsLead(const LeadKey& key);
    // A lead another store of the same frame and search made, as give() takes a palette.
    void giveLead(const LeadKey& key, SsimAwareLead lead);
    // What the tries' pictures are scored against.
    [[nodiscard]] const QualityReference& qualityReference(const PictureArea& area);

private:
    template <typename Key, typename Value, typename Make>
    const Value& madeOnce(std::map<Key, std::shared_future<std::shared_ptr<const Value>>>& made, const Key& key,
                          Make make);

    const Frame& frame_;
    std::mutex mutex_;
    std::map<int, std::shared_future<std::shared_ptr<const Entry>>> entries_;
    std::map<LeadKey, std::shared_future<std::shared_ptr<const SsimAwareLead>>> leads_;
    // Kept while the store lives: a try may still be measuring against one.
    std::vector<std::pair<PictureArea, std::unique_ptr<const QualityReference>>> references_;
};

// Makes the try's viewer in memory and measures it: the bytes are the real encoder's.
[[nodiscard]] TryResult runTry(const Frame& frame, const Try& attempt, PaletteStore& palettes);

}  // namespace lumacoil::photo
