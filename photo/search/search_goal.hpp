// The search's goal, and the choice it makes among the candidates tried.
//
// Each candidate is a viewer made for real (photo/search/search_tries.hpp): its file's bytes,
// and SSIM, PSNR and the banding index against the full-colour frame, over the picture area
// only. The goal picks one:
//   default      relative to this picture: first the best it can look in the format is made
//                (256 colours, the plain remap: what --colours 256 --min-ssim 1 gives); then
//                the smallest file whose SSIM is at most kDefaultQualityLoss below the best's
//                and whose banding index is at most max(kVisibleBanding, the best's +
//                kBandingMargin) (of the files within kSharperWithinPercent % of its size that
//                reach it too, the sharpest), or, when none reaches it, the one with the
//                highest SSIM;
//                With no --dither and no size asked for, the choice goes on by how the picture
//                looks (chooseDither): when the plain file's visible artefacts (bands and
//                speckle, photo/quality/visible_artefacts.hpp) are above kVisibleArtefacts, the
//                same goal is searched with dither kDitherLevels[1], then [2] (stopping at one
//                whose choice is below that), and the weakest is taken whose choice has at most
//                max(kVisibleArtefacts, the fewest any strength's choice has + kArtefactMargin),
//                the dithered ones only with SSIM at most kDitherSsimLoss below the best's:
//                the least dither that does about what dither can do for this picture (or a
//                stronger one whose file is no larger and has fewer artefacts). SSIM
//                prefers cells and contours to a dither; the eye does not, but a full-strength
//                dither speckles, a photo's texture keeps some artefacts whatever the dither,
//                and flat art keeps its runs plain;
//   --quality-loss D  the same with D;
//   --min-ssim Q the smallest file with SSIM of at least Q, as above, banding aside;
//   --max-bytes N the highest SSIM among the files of at most N bytes (with Q or D as well:
//                the smallest of those that reach it, if any does); none fitting is a failure.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/remap/vocabulary.hpp"
#include "photo/remap/whole_blocks.hpp"

namespace lumacoil::photo {

// The default goal is relative to the picture: SSIM at most this far below the best the
// format allows for it, and no visible banding where the best shows none.
inline constexpr double kDefaultQualityLoss = 0.005;
inline constexpr double kVisibleBanding = 2.5;
inline constexpr double kBandingMargin = 0.5;
inline constexpr int kDefaultColours = 256;

// Of the files within this share (in per cent) of the smallest that reaches the goal, the
// sharpest that reaches it too is chosen: a few bytes more for a visibly better picture.
inline constexpr std::size_t kSharperWithinPercent = 1;

// The dither strengths the default chooses from, the weakest first, and what the plain file's
// visible artefacts (bands + speckle) may be before a stronger one is tried: on the bench set's
// crops at 3 x, bands show from about there. A dithered choice may lose this much SSIM against
// the best: SSIM reads a fine dither as a loss the eye does not see. A dither is worth its
// bytes only where it removes more than kArtefactMargin of what the weaker one shows: on
// most photos their own texture keeps about as much as a dither removes (a few tenths), and
// the eye sees no gain, where a sky's contours, a gradient's cells or a ramp's steps lose
// about a unit or more (docs/imgcom.md: at a larger margin the steps of ramps and stripes and
// the contours of 2-D gradients stayed where a dither removed them for a few bytes more).
inline constexpr double kDitherLevels[] = {0, 0.25, 0.5};
inline constexpr double kVisibleArtefacts = 1.5;
inline constexpr double kDitherSsimLoss = 0.025;
inline constexpr double kArtefactMargin = 1.0;

struct SearchGoal {
    int maxColours = kDefaultColours;         // 2 to 256
    std::optional<std::size_t> maxBytes{};    // --max-bytes
    std::optional<double> minSsim{};          // --min-ssim: an absolute goal
    std::optional<double> qualityLoss{};      // --quality-loss; kDefaultQualityLoss by default
    double dither = 0;                        // --dither, the same for every candidate
    bool chooseDither = false;                // no --dither: chosen by the look (see the top)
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

// One dither strength's search, when the default chooses the dither.
struct DitherTrial {
    double dither = 0;
    std::optional<std::size_t> chosen;  // into SearchResult::tried
    bool smooth = false;                // its choice's artefacts are within kVisibleArtefacts
};

// With chooseDither: a strength only probed (photo/search/dither_probe.hpp), not searched, and
// what its probe predicted its search would choose.
struct SkippedDither {
    double dither = 0;
    std::optional<Candidate> predicted{};
};

struct SearchResult {
    std::vector<Candidate> tried;       // in the plan's order
    std::optional<PictureQuality> best;  // for a relative goal: the best the format allows
    std::optional<double> minSsim;       // the SSIM the goal asked for, if any
    std::optional<double> maxBanding;    // the banding index the goal allowed, if any
    // For a size alone: the size within which the sharpest file was chosen (BudgetPlan).
    std::optional<std::size_t> sharpestWithin;
    std::optional<std::size_t> chosen;  // into tried; none when no candidate fits maxBytes
    bool goalMet = false;               // the chosen one reaches the SSIM asked for
    // With chooseDither: the dither strengths searched, each's choice (into tried) and why.
    std::vector<DitherTrial> ditherTrials;
    std::vector<SkippedDither> skippedDithers;
    DacPalette palette;                 // of the chosen candidate
    Indices indices;                    // of the chosen candidate
};

// Whether the candidate's file is within --max-bytes, if that is asked for.
[[nodiscard]] bool fits(const SearchGoal& goal, const Candidate& c);
// Whether the goal is relative to the picture's best (the default and --quality-loss).
[[nodiscard]] bool relativeGoal(const SearchGoal& goal);

// What a candidate must reach to count as good enough, once known: with --min-ssim that SSIM;
// for the relative goal the best's SSIM less the loss allowed, and no more banding than
// max(kVisibleBanding, the best's + kBandingMargin); with only --max-bytes, nothing.
struct Aim {
    bool qualityAsked = false;
    double minSsim = 0;
    double maxBanding = std::numeric_limits<double>::infinity();
};
// `best` is the best the format allows, once known (for a relative goal).
[[nodiscard]] Aim aimOf(const SearchGoal& goal, const std::optional<PictureQuality>& best);
[[nodiscard]] bool reaches(const Aim& aim, const Candidate& c);

// Past the goal: a higher byte price (or tolerance) gives a smaller file and a worse picture,
// so what comes after a candidate that falls short (and fits) could not be chosen; with only
// a size asked for, nothing after the first that fits could be better.
[[nodiscard]] bool beyondGoal(const SearchGoal& goal, const Aim& aim, const Candidate& c);

// The goal's choice among candidates, and what it asked for.
struct Choice {
    std::optional<std::size_t> chosen;  // into the candidates; none when none fits maxBytes
    bool goalMet = false;               // the chosen one reaches the SSIM asked for
    std::optional<double> minSsim;      // the SSIM the goal asked for, if any
    std::optional<double> maxBanding;   // the banding index the goal allowed, if any
};
[[nodiscard]] Choice chooseCandidate(const SearchGoal& goal, const Aim& aim, std::span<const Candidate> candidates);

// Whether the default, with no --dither and no size or SSIM asked for, chooses the dither.
[[nodiscard]] bool choosesDither(const SearchGoal& goal);
// Whether the trial has a choice that may be taken: without dither always, dithered only with
// SSIM at most kDitherSsimLoss below `bestSsim`.
[[nodiscard]] bool sharpEnough(const DitherTrial& t, std::span<const Candidate> tried, double bestSsim);
// The visible artefacts the taken trial's choice may have (see the top).
[[nodiscard]] double ditherArtefactLimit(std::span<const DitherTrial> trials, std::span<const Candidate> tried,
                                         double bestSsim);
// Whether a candidate looks smooth: its visible artefacts within kVisibleArtefacts.
[[nodiscard]] bool looksSmooth(const Candidate& c);
// The dither strength the default takes among the trials' choices (into `trials`), by the rule
// at the top: `bestSsim` is the best's in the format, without dither.
[[nodiscard]] std::size_t chooseDitherTrial(std::span<const DitherTrial> trials, std::span<const Candidate> tried,
                                            double bestSsim);

}  // namespace lumacoil::photo
