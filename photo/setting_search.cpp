#include "photo/setting_search.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "photo/viewer_program.hpp"

namespace lumacoil::photo {

namespace {

// Tried only when nothing of the usual grid fits --max-bytes: fewer colours, longer runs.
constexpr double kFallbackPrices[] = {350, 500, 800, 1200};
constexpr double kFallbackTolerances[] = {32, 48, 64, 96};
constexpr int kFallbackColours[] = {8, 4, 2};

// The byte prices of the cheapest remap (without dither) or the run tolerances of the greedy
// one (with dither), from a plain nearest-colour remap on.
std::vector<RemapSettings> settingsFrom(std::span<const double> steps, double dither) {
    std::vector<RemapSettings> settings;
    for (const double step : steps) {
        settings.push_back(dither == 0 ? RemapSettings{0, 0, step} : RemapSettings{step, dither, 0});
    }
    return settings;
}

struct Tried {
    Candidate candidate;
    Indices indices;
};

class Search {
public:
    Search(const Frame& frame, const SearchGoal& goal) : frame_(frame), goal_(goal) {}

    const Candidate& tryCandidate(int colours, const RemapSettings& remap) {
        const DacPalette& palette = paletteFor(colours);
        Candidate candidate;
        candidate.colours = colours;
        candidate.paletteSize = palette.colours.size();
        candidate.remap = remap;
        Indices indices = remapForRuns(frame_, palette, candidate.remap, nearestFor(colours));
        const std::size_t compressed = compressedViewerSize(indices);
        candidate.compressed = compressed < kUncompressedViewerSize;
        candidate.bytes = std::min(compressed, kUncompressedViewerSize);
        candidate.quality = measureQuality(frame_, shownFrame(palette, indices));
        result_.tried.push_back(candidate);
        best_.push_back(std::move(indices));
        return result_.tried.back();
    }

    bool anyFits() const {
        return std::any_of(result_.tried.begin(), result_.tried.end(),
                           [&](const Candidate& c) { return fits(c); });
    }

    SearchResult finish() {
        const double minSsim = goal_.minSsim.value_or(kDefaultMinSsim);
        const bool ssimAsked = goal_.minSsim.has_value() || !goal_.maxBytes.has_value();
        std::optional<std::size_t> smallestReaching;
        std::optional<std::size_t> sharpest;
        for (std::size_t i = 0; i < result_.tried.size(); ++i) {
            const Candidate& c = result_.tried[i];
            if (!fits(c)) continue;
            if (c.quality.ssim >= minSsim && (!smallestReaching || c.bytes < result_.tried[*smallestReaching].bytes)) {
                smallestReaching = i;
            }
            if (!sharpest || c.quality.ssim > result_.tried[*sharpest].quality.ssim) sharpest = i;
        }
        // Of files within 1 % of the smallest that reach the goal, the sharpest: a few bytes
        // more for a visibly better picture.
        if (smallestReaching) {
            const std::size_t near = result_.tried[*smallestReaching].bytes * 101 / 100;
            for (std::size_t i = 0; i < result_.tried.size(); ++i) {
                const Candidate& c = result_.tried[i];
                if (fits(c) && c.quality.ssim >= minSsim && c.bytes <= near &&
                    c.quality.ssim > result_.tried[*smallestReaching].quality.ssim) {
                    smallestReaching = i;
                }
            }
        }
        if (ssimAsked && smallestReaching) {
            result_.chosen = smallestReaching;
            result_.goalMet = true;
        } else {
            result_.chosen = sharpest;
            result_.goalMet = sharpest.has_value() && !ssimAsked;
        }
        if (result_.chosen) {
            const Candidate& chosen = result_.tried[*result_.chosen];
            result_.palette = paletteFor(chosen.colours);
            result_.indices = std::move(best_[*result_.chosen]);
        }
        return std::move(result_);
    }

private:
    bool fits(const Candidate& c) const { return !goal_.maxBytes || c.bytes <= *goal_.maxBytes; }

    const DacPalette& paletteFor(int colours) {
        auto found = palettes_.find(colours);
        if (found == palettes_.end()) {
            found = palettes_.emplace(colours, proposePalette(frame_, colours, goal_.hasBars, goal_.background)).first;
        }
        return found->second;
    }

    const NearestColours& nearestFor(int colours) {
        auto found = nearest_.find(colours);
        if (found == nearest_.end()) found = nearest_.emplace(colours, nearestColours(frame_, paletteFor(colours))).first;
        return found->second;
    }

    const Frame& frame_;
    const SearchGoal& goal_;
    std::map<int, DacPalette> palettes_;
    std::map<int, NearestColours> nearest_;
    SearchResult result_;
    std::vector<Indices> best_;
};

}  // namespace

std::vector<int> colourCountsFor(int maxColours) {
    const int most = std::clamp(maxColours, 2, 256);
    std::vector<int> counts;
    for (const int share : {8, 6, 4, 3, 2, 1}) {  // in eighths of the most
        const int count = std::max(2, most * share / 8);
        if (std::find(counts.begin(), counts.end(), count) == counts.end()) counts.push_back(count);
    }
    return counts;
}

std::vector<RemapSettings> remapSettingsTried(double dither) {
    static constexpr double kPrices[] = {0, 10, 15, 20, 25, 30, 40, 50, 65, 80, 100, 130, 170, 240};
    static constexpr double kTolerances[] = {0, 1, 1.5, 2, 2.5, 3, 4, 5, 6.5, 8, 10, 13, 17, 24};
    return settingsFrom(dither == 0 ? std::span<const double>(kPrices) : std::span<const double>(kTolerances), dither);
}

SearchResult searchSettings(const Frame& frame, const SearchGoal& goal) {
    Search search(frame, goal);
    // A higher byte price (or tolerance) or fewer colours give a smaller file and a lower
    // SSIM. So once a candidate is below the SSIM asked for (and fits), the higher prices of
    // its colour count cannot be chosen, nor, when that happens at the plain remap, the smaller
    // counts; and with only a size asked for, a candidate that fits ends its count's sweep.
    const bool ssimAsked = goal.minSsim.has_value() || !goal.maxBytes.has_value();
    const double minSsim = goal.minSsim.value_or(kDefaultMinSsim);
    auto fits = [&](const Candidate& c) { return !goal.maxBytes || c.bytes <= *goal.maxBytes; };
    const std::vector<RemapSettings> steps = remapSettingsTried(goal.dither);
    for (const int colours : colourCountsFor(goal.maxColours)) {
        bool firstBelow = false;
        for (std::size_t step = 0; step < steps.size(); ++step) {
            const Candidate& c = search.tryCandidate(colours, steps[step]);
            const bool below = ssimAsked ? c.quality.ssim < minSsim && fits(c) : fits(c);
            if (step == 0) firstBelow = below && ssimAsked;
            if (below) break;
        }
        if (firstBelow) break;
    }
    if (goal.maxBytes && !search.anyFits()) {
        const auto fallback = goal.dither == 0 ? settingsFrom(kFallbackPrices, 0)
                                               : settingsFrom(kFallbackTolerances, goal.dither);
        for (const int colours : kFallbackColours) {
            for (const RemapSettings& remap : fallback) search.tryCandidate(std::min(colours, goal.maxColours), remap);
        }
    }
    return search.finish();
}

}  // namespace lumacoil::photo
