#include "photo/setting_search.hpp"

#include <algorithm>
#include <future>
#include <span>

#include "photo/viewer_program.hpp"

namespace lumacoil::photo {

namespace {

// Tries run on threads of their own; a build without threads (wasm) runs them one after the
// other, when their results are asked for, with the same result.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kTryLaunch = std::launch::deferred;
#else
constexpr std::launch kTryLaunch = std::launch::async;
#endif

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

bool fits(const SearchGoal& goal, const Candidate& c) { return !goal.maxBytes || c.bytes <= *goal.maxBytes; }
bool ssimAsked(const SearchGoal& goal) { return goal.minSsim.has_value() || !goal.maxBytes.has_value(); }

// One colour count's sweep: its palette, and its candidates in the order they were tried.
struct CountSweep {
    DacPalette palette;
    std::vector<Candidate> tried;
    std::vector<Indices> indices;
    bool plainBelowGoal = false;  // even the plain remap is below the SSIM asked for
};

struct Tried {
    Candidate candidate;
    Indices indices;
};

Tried tryCandidate(const Frame& frame, const DacPalette& palette, const NearestColours& nearest, int colours,
                   const RemapSettings& remap) {
    Tried tried;
    Candidate& c = tried.candidate;
    c.colours = colours;
    c.paletteSize = palette.colours.size();
    c.remap = remap;
    tried.indices = remapForRuns(frame, palette, c.remap, nearest);
    const std::size_t compressed = compressedViewerSize(tried.indices);
    c.compressed = compressed < kUncompressedViewerSize;
    c.bytes = std::min(compressed, kUncompressedViewerSize);
    c.quality = measureQuality(frame, shownFrame(palette, tried.indices));
    return tried;
}

// The setting a sweep steps through: the byte price, or with dither the tolerance.
double& stepOf(RemapSettings& settings) { return settings.dither > 0 ? settings.tolerance : settings.bytePrice; }

// Points tried between two settings at once, each on a thread of its own, and how often.
constexpr int kPointsBetween = 3;
constexpr int kRefinementRounds = 2;

// The grid's steps are coarse where the goal is decided: between the last candidate that could
// be chosen and the first that could not (it fell below the SSIM asked for, or, with only a
// size asked for, the first that fits and the one before), settings at a quarter, a half and
// three quarters of the way are tried, then again within the quarter where the goal is
// decided, so the file comes closer to the size or the SSIM asked for.
void refineBoundary(const Frame& frame, const SearchGoal& goal, int colours, const NearestColours& nearest,
                    CountSweep& sweep) {
    const std::size_t count = sweep.tried.size();
    if (count < 2) return;
    const double minSsim = goal.minSsim.value_or(kDefaultMinSsim);
    auto beyond = [&](const Candidate& c) {
        return ssimAsked(goal) ? c.quality.ssim < minSsim && fits(goal, c) : fits(goal, c);
    };
    RemapSettings low = sweep.tried[count - 2].remap;   // on the near side of the goal
    RemapSettings high = sweep.tried[count - 1].remap;  // beyond it
    for (int round = 0; round < kRefinementRounds; ++round) {
        std::vector<RemapSettings> between(kPointsBetween, low);
        std::vector<std::future<Tried>> running;
        for (std::size_t k = 0; k < between.size(); ++k) {
            stepOf(between[k]) = stepOf(low) + (stepOf(high) - stepOf(low)) * double(k + 1) / (kPointsBetween + 1);
            running.push_back(std::async(kTryLaunch, tryCandidate, std::cref(frame), std::cref(sweep.palette),
                                         std::cref(nearest), colours, std::cref(between[k])));
        }
        RemapSettings nextLow = low;
        RemapSettings nextHigh = high;
        bool highFound = false;
        for (std::size_t k = 0; k < running.size(); ++k) {
            Tried done = running[k].get();
            if (beyond(done.candidate)) {
                if (!highFound) nextHigh = between[k];
                highFound = true;
            } else if (!highFound) {
                nextLow = between[k];
            }
            sweep.tried.push_back(done.candidate);
            sweep.indices.push_back(std::move(done.indices));
        }
        low = nextLow;
        high = nextHigh;
    }
}

// Settings of one sweep tried at the same time, each on a thread of its own.
constexpr std::size_t kStepsAtOnce = 4;

// A higher byte price (or tolerance) gives a smaller file and a lower SSIM. So with `stopEarly`
// the sweep ends at the first candidate below the SSIM asked for (that fits): the rest could
// not be chosen; and with only a size asked for, at the first candidate that fits. The steps
// are tried kStepsAtOnce at a time, and what lies beyond the end is dropped, so the sweep is
// the same as one step after the other. Then the boundary is refined.
CountSweep sweepColourCount(const Frame& frame, const SearchGoal& goal, int colours,
                            const std::vector<RemapSettings>& steps, bool stopEarly) {
    CountSweep sweep;
    sweep.palette = proposePalette(frame, colours, goal.hasBars, goal.background);
    const NearestColours nearest = nearestColours(frame, sweep.palette);
    const double minSsim = goal.minSsim.value_or(kDefaultMinSsim);
    for (std::size_t first = 0; first < steps.size(); first += kStepsAtOnce) {
        std::vector<std::future<Tried>> running;
        for (std::size_t step = first; step < std::min(steps.size(), first + kStepsAtOnce); ++step) {
            running.push_back(std::async(kTryLaunch, tryCandidate, std::cref(frame), std::cref(sweep.palette),
                                         std::cref(nearest), colours, std::cref(steps[step])));
        }
        bool ended = false;
        for (std::size_t k = 0; k < running.size(); ++k) {
            Tried tried = running[k].get();
            if (ended) continue;
            const Candidate& c = tried.candidate;
            const bool below = ssimAsked(goal) ? c.quality.ssim < minSsim && fits(goal, c) : fits(goal, c);
            if (first + k == 0) sweep.plainBelowGoal = below && ssimAsked(goal);
            sweep.tried.push_back(c);
            sweep.indices.push_back(std::move(tried.indices));
            ended = below && stopEarly;
        }
        if (ended) {
            // Between two steps of the grid lie a few percent of the file: worth the tries, for
            // the default goal too.
            refineBoundary(frame, goal, colours, nearest, sweep);
            break;
        }
    }
    return sweep;
}

// The goal's choice among every candidate tried (see the header).
SearchResult choose(const SearchGoal& goal, std::vector<CountSweep>& sweeps) {
    SearchResult result;
    std::vector<std::pair<std::size_t, std::size_t>> where;  // (sweep, candidate) of each
    for (std::size_t s = 0; s < sweeps.size(); ++s) {
        for (std::size_t i = 0; i < sweeps[s].tried.size(); ++i) {
            result.tried.push_back(sweeps[s].tried[i]);
            where.emplace_back(s, i);
        }
    }
    const double minSsim = goal.minSsim.value_or(kDefaultMinSsim);
    std::optional<std::size_t> smallestReaching;
    std::optional<std::size_t> sharpest;
    for (std::size_t i = 0; i < result.tried.size(); ++i) {
        const Candidate& c = result.tried[i];
        if (!fits(goal, c)) continue;
        if (c.quality.ssim >= minSsim && (!smallestReaching || c.bytes < result.tried[*smallestReaching].bytes)) {
            smallestReaching = i;
        }
        if (!sharpest || c.quality.ssim > result.tried[*sharpest].quality.ssim) sharpest = i;
    }
    // Of files within 1 % of the smallest that reach the goal, the sharpest: a few bytes
    // more for a visibly better picture.
    if (smallestReaching) {
        const std::size_t near = result.tried[*smallestReaching].bytes * 101 / 100;
        for (std::size_t i = 0; i < result.tried.size(); ++i) {
            const Candidate& c = result.tried[i];
            if (fits(goal, c) && c.quality.ssim >= minSsim && c.bytes <= near &&
                c.quality.ssim > result.tried[*smallestReaching].quality.ssim) {
                smallestReaching = i;
            }
        }
    }
    if (ssimAsked(goal) && smallestReaching) {
        result.chosen = smallestReaching;
        result.goalMet = true;
    } else {
        result.chosen = sharpest;
        result.goalMet = sharpest.has_value() && !ssimAsked(goal);
    }
    if (result.chosen) {
        const auto [s, i] = where[*result.chosen];
        result.palette = sweeps[s].palette;
        result.indices = std::move(sweeps[s].indices[i]);
    }
    return result;
}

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
    // Each colour count is swept on a thread of its own; the sweeps share nothing but the
    // frame, which none of them changes. They are taken in order of colour count, and once
    // even a count's plain remap is below the SSIM asked for, fewer colours could not be
    // chosen either: those sweeps are left out, so the result is what one sweep after the
    // other would give.
    const std::vector<RemapSettings> steps = remapSettingsTried(goal.dither);
    std::vector<std::future<CountSweep>> running;
    for (const int colours : colourCountsFor(goal.maxColours)) {
        running.push_back(std::async(kTryLaunch, sweepColourCount, std::cref(frame), std::cref(goal),
                                     colours, std::cref(steps), true));
    }
    std::vector<CountSweep> sweeps;
    bool stopped = false;
    for (auto& sweep : running) {
        CountSweep done = sweep.get();
        if (stopped) continue;
        stopped = done.plainBelowGoal;
        sweeps.push_back(std::move(done));
    }
    const bool anyFits = std::any_of(sweeps.begin(), sweeps.end(), [&](const CountSweep& s) {
        return std::any_of(s.tried.begin(), s.tried.end(), [&](const Candidate& c) { return fits(goal, c); });
    });
    if (goal.maxBytes && !anyFits) {
        const auto fallback = goal.dither == 0 ? settingsFrom(kFallbackPrices, 0)
                                               : settingsFrom(kFallbackTolerances, goal.dither);
        for (const int colours : kFallbackColours) {
            sweeps.push_back(sweepColourCount(frame, goal, std::min(colours, goal.maxColours), fallback, false));
        }
    }
    return choose(goal, sweeps);
}

}  // namespace lumacoil::photo
