#include "photo/search/dither_probe.hpp"

#include <algorithm>
#include <iterator>

#include "photo/search/search_plan.hpp"

namespace lumacoil::photo {

namespace {

// Tolerances of the grid (remapMethodsTried) about where the dithered choices of the bench set
// lie: none, a little and the most that still kept the SSIM of the goal.
constexpr double kProbeTolerances[] = {0, 1.5, 3};
constexpr int kBestColours = 256;

// The colour count of the choice so far, and the grid's next larger and next smaller ones.
std::vector<int> probedCounts(const SearchGoal& goal, int sofar) {
    const std::vector<int> grid = colourCountsFor(goal.maxColours);
    auto at = std::find(grid.begin(), grid.end(), sofar);
    if (at == grid.end()) at = grid.begin();
    const auto first = at == grid.begin() ? at : at - 1;
    const auto last = std::min(grid.end(), at + 2);
    return std::vector<int>(first, last);
}

}  // namespace

DitherProbe probeTries(const SearchGoal& stageGoal, const Candidate& sofar, std::size_t& nextId) {
    DitherProbe probe{.dither = stageGoal.dither};
    auto add = [&](int colours, double tolerance) {
        probe.tries.push_back(Try{.id = nextId++, .colours = colours,
                                  .remap = GreedyRemap{.tolerance = tolerance, .dither = stageGoal.dither},
                                  .hasBars = stageGoal.hasBars, .background = stageGoal.background,
                                  .area = stageGoal.area, .blocks = stageGoal.blocks});
    };
    // The strength's best comes first: the goal is relative to it. 256 colours are tried
    // without runs alone, as in the search.
    const int best = std::min(kBestColours, std::clamp(stageGoal.maxColours, 2, 256));
    add(best, 0);
    for (const int colours : probedCounts(stageGoal, sofar.colours)) {
        if (colours == best) continue;
        for (const double tolerance : kProbeTolerances) add(colours, tolerance);
    }
    return probe;
}

namespace {

// Where a count's walk crosses the goal's SSIM between two tolerances of the probe, the
// search refines between them: its file is about where the line between the two meets that
// SSIM, in bytes and in artefacts alike. The smallest such file over the counts, if any is
// smaller than `predicted`.
Candidate refined(std::span<const Candidate> candidates, const Aim& aim, Candidate predicted) {
    for (std::size_t k = 1; k + 1 < candidates.size(); ++k) {
        const Candidate& reaching = candidates[k];
        const Candidate& beyond = candidates[k + 1];
        if (reaching.colours != beyond.colours || !reaches(aim, reaching) || reaches(aim, beyond)) continue;
        if (!(beyond.quality.ssim < aim.minSsim) || !(reaching.quality.ssim > beyond.quality.ssim)) continue;
        const double share = (reaching.quality.ssim - aim.minSsim) / (reaching.quality.ssim - beyond.quality.ssim);
        auto at = [&](double from, double to) { return from + share * (to - from); };
        const double bytes = at(double(reaching.bytes), double(beyond.bytes));
        if (!(bytes < double(predicted.bytes))) continue;
        predicted = reaching;
        predicted.bytes = std::size_t(std::max(0.0, bytes));
        predicted.quality.ssim = aim.minSsim;
        predicted.quality.seen.banding = at(reaching.quality.seen.banding, beyond.quality.seen.banding);
        predicted.quality.seen.noise = at(reaching.quality.seen.noise, beyond.quality.seen.noise);
    }
    return predicted;
}

}  // namespace

void recordProbe(DitherProbe& probe, const SearchGoal& stageGoal, std::span<const TryResult> results) {
    std::vector<Candidate> candidates;
    for (const Try& attempt : probe.tries) {
        const auto found = std::find_if(results.begin(), results.end(),
                                        [&](const TryResult& r) { return r.id == attempt.id; });
        if (found != results.end()) candidates.push_back(found->candidate);
    }
    if (candidates.empty()) return;
    const Aim aim = aimOf(stageGoal, candidates.front().quality);
    const Choice choice = chooseCandidate(stageGoal, aim, candidates);
    if (!choice.chosen) return;
    probe.predicted = candidates[*choice.chosen];
    if (choice.goalMet) probe.predicted = refined(candidates, aim, *probe.predicted);
}

namespace {

// The prediction made better by the slack: what the strength's search may still reach.
Candidate withSlack(const Candidate& predicted) {
    Candidate better = predicted;
    better.bytes = std::size_t(double(better.bytes) * (1 - kProbeBytesSlack));
    better.quality.seen.banding = std::max(0.0, better.quality.seen.banding - kProbeArtefactSlack);
    return better;
}

// The rule's choice when `added` (probes in strength order, each with a prediction) follow the
// trials so far: an index into the trials, then the added ones.
std::size_t ruleChoice(std::span<const DitherProbe* const> added, std::span<const DitherTrial> trials,
                       std::span<const Candidate> tried, double bestSsim) {
    std::vector<Candidate> withProbes(tried.begin(), tried.end());
    std::vector<DitherTrial> asked(trials.begin(), trials.end());
    for (const DitherProbe* probe : added) {
        withProbes.push_back(withSlack(*probe->predicted));
        asked.push_back({.dither = probe->dither, .chosen = withProbes.size() - 1,
                         .smooth = looksSmooth(withProbes.back())});
    }
    return chooseDitherTrial(asked, withProbes, bestSsim);
}

}  // namespace

bool probeCouldChange(std::span<const DitherProbe> probes, std::size_t which, std::span<const DitherTrial> trials,
                      std::span<const Candidate> tried, double bestSsim) {
    if (!probes[which].predicted) return false;
    std::vector<const DitherProbe*> all;
    for (std::size_t k = which; k < probes.size(); ++k) {
        if (probes[k].predicted) all.push_back(&probes[k]);
    }
    const DitherProbe* const alone[] = {&probes[which]};
    const std::size_t now = ruleChoice({}, trials, tried, bestSsim);
    return ruleChoice(alone, trials, tried, bestSsim) != now || ruleChoice(all, trials, tried, bestSsim) != now;
}

}  // namespace lumacoil::photo
