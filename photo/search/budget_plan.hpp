// The search for a size alone (--max-bytes with no SSIM asked for): the sharpest file of at
// most N bytes, found so that a larger N never gives a less sharp file.
//
// The choice is by SSIM alone (the highest among the files that fit, the first in the plan's
// order among equals), and what is tried at N includes everything tried at any smaller N, so
// the answer cannot get worse as N grows. That holds by how the tries are laid out, not by
// what the pictures do:
//   - The tries are walks, each of one colour count and one remap through a fixed ladder of
//     settings, from the highest byte price (the smallest file) down to the lowest. A walk
//     goes on while its files fit its budget and ends with the round (a fixed number of rungs)
//     in which one does not. A larger budget walks the same ladder, in the same rounds, further.
//   - A walk may start from a floor instead of its ladder's top: probes that depend on the
//     frame alone (never on N) find the rung whose file is at the floor, and the walk goes on
//     from there. The probes' files are candidates too.
//   - The walks are in tiers, each with a budget of its own: the few-colour tier's is min(N, a
//     sixteenth of the uncompressed file); the tight tier's min(N, a third of it), where the
//     runs cost colour most and the SSIM-aware remap puts colour first, from a floor of a
//     sixteenth; the roomy tier, which starts only above a third, has N, from a floor of a
//     third. So every tier a smaller N walks is walked by a larger one, each walk as far or
//     further.
// The price of that: above a third, the tight tier's walks are made to a third as well (their
// files are still candidates), and the budget is met to within a rung of each walk, not
// refined towards N (a refinement between two rungs would be N's own, not tried by a larger N).
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <cstddef>
#include <vector>

#include "photo/remap/run_aware_remap.hpp"
#include "photo/search/search_goal.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

// A budget of at most this share of the uncompressed file is tight: the runs cost colour most
// there, so the SSIM-aware remap puts colour first (SsimAwareRemap::colourFirst) with this
// guard, and no more colours are tried than have an escape code (more never paid). The
// measurements are in docs/benchmarks.md.
inline constexpr double kTightBudgetShare = 1.0 / 3;
inline constexpr double kColourFirstGuard = 0.1;
[[nodiscard]] bool tightBudget(std::optional<std::size_t> maxBytes);

// The few-colour tries, for sizes the usual colour counts cannot reach: fewer colours, longer
// runs, up to prices at which any colour error is cheaper than a byte, so that the smallest
// file the format holds (one colour in runs of 253: 1,364 bytes) is among them.
inline constexpr double kFewColoursPrices[] = {350, 600, 1000, 2000, 5000, 20000, 1e5, 1e7};
inline constexpr double kFewColoursTolerances[] = {32, 48, 64, 96, 128, 192, 256, 448};
inline constexpr int kFewColours[] = {16, 8, 4, 2};

// Whether the goal is a size alone, which BudgetPlan searches.
[[nodiscard]] bool sizeAlone(const SearchGoal& goal);

class BudgetPlan {
public:
    explicit BudgetPlan(const SearchGoal& goal);

    // As SearchPlan's.
    [[nodiscard]] std::vector<Try> nextTries();
    void record(std::vector<TryResult> results);
    [[nodiscard]] SearchResult choose() const;

private:
    // One colour count and remap through its ladder (see the top).
    struct Walk {
        int colours = 0;
        std::vector<RemapMethod> steps;  // the smallest file first
        std::size_t budget = 0;
        // Roomy walks start at the rung whose file is at the floor, found first by probes that
        // do not depend on N; 0: from the ladder's start.
        std::size_t floor = 0;
        bool probing = false;
        std::ptrdiff_t below = -1, above = 0;  // while probing: the rungs known at or below the floor, and above it
        std::size_t nextStep = 0;
        bool over = false;
        std::vector<std::size_t> round;           // the rungs of the round given out
        std::map<std::size_t, TryResult> done;    // by rung
    };
    void addTier(const std::vector<int>& counts, const std::vector<RemapMethod>& steps, std::size_t budget,
                 std::size_t floor);
    void startWalks();
    [[nodiscard]] Try tryOf(std::size_t walk, std::size_t rung);
    void giveProbes(std::size_t walk, std::vector<Try>& tries);
    void giveSteps(std::size_t walk, std::vector<Try>& tries);
    void endRound(Walk& walk);

    SearchGoal goal_;
    std::vector<Walk> walks_;
    std::map<std::size_t, std::pair<std::size_t, std::size_t>> pending_;  // try id -> walk, rung
    std::size_t nextId_ = 0;
};

}  // namespace lumacoil::photo
