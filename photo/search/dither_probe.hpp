// Whether a dither strength's search can change the default's choice, found out from a few
// tries before the search itself.
//
// A dithered search walks its whole grid and refines it, which costs about what the plain
// search costs, and on most photos it loses: their own texture keeps about as many artefacts
// as the dither removes. The rule that takes a dither (chooseDitherTrial in
// photo/search/search_goal.hpp) needs of the strength's choice only its bytes, SSIM and
// visible artefacts, so a handful of the search's own tries predict it: the strength's best
// (256 colours, no runs: what its goal is relative to), and the colour count of the choice so
// far, the grid's next larger one (a dither may need more colours for the same SSIM) and its
// next two smaller, each at a few tolerances of the grid. The goal's own choice among them,
// moved to where the line to the next tolerance meets the goal's SSIM (where the search would
// refine), stands for the search's. On the bench set that came within a few per cent of the
// search's bytes and mostly within 0.1 of its artefacts, but for a few pictures by half a unit;
// so the prediction is taken as a little better before the rule is asked: a strength is
// searched where it could then change the rule's choice, and only there.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "photo/search/search_goal.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

// How much smaller and cleaner the search's choice may come out than the probe's: measured on
// the bench set (docs/benchmarks.md).
inline constexpr double kProbeBytesSlack = 0.10;
inline constexpr double kProbeArtefactSlack = 0.1;

// The probe of one strength: its tries and then what they predict.
struct DitherProbe {
    double dither = 0;
    std::vector<Try> tries{};            // ids from the plan
    std::optional<Candidate> predicted{};  // once recorded: the goal's choice among the tries
    bool searched = false;               // it could change the choice: its search runs
};

// The probe's tries for `stageGoal` (its dither set) around `sofar`, the choice so far, ids
// from `nextId` on.
[[nodiscard]] DitherProbe probeTries(const SearchGoal& stageGoal, const Candidate& sofar, std::size_t& nextId);
// Records the probe's results (any order; those not the probe's are left aside) and predicts.
void recordProbe(DitherProbe& probe, const SearchGoal& stageGoal, std::span<const TryResult> results);
// Whether searching the strength of probes[which] could change the rule's choice among the
// trials so far (each of a weaker strength), its prediction made better by the slack: beside
// them alone, or with the predictions of the stronger probes after it (a stronger one may
// lower the artefacts' limit, so that a weaker one is taken).
[[nodiscard]] bool probeCouldChange(std::span<const DitherProbe> probes, std::size_t which,
                                    std::span<const DitherTrial> trials, std::span<const Candidate> tried,
                                    double bestSsim);

}  // namespace lumacoil::photo
