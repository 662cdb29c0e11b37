// The search's plan: which tries a goal needs, round by round, and the goal's choice among
// their results. A size alone (--max-bytes with no SSIM asked for) is BudgetPlan's
// (photo/search/budget_plan.hpp), laid out so that a larger size never chooses worse; what
// follows is every other goal's. Without dither each try is a remap at a byte price: in the grid the cheapest
// one of plain colour error, then (but for a bare --min-ssim) the SSIM-aware one around the
// grid's choice, the most SSIM for the bytes (colour first when --max-bytes is at most a third
// of the uncompressed file, where runs cost colour most); with dither the greedy remap at its
// tolerance.
//
// Each colour count's grid is walked from the plain remap on, a few settings a round, and its
// sweep stops where the rest could not be chosen; then the settings between the last that can
// be chosen and the first that cannot are tried too. Once even a count's plain remap is below
// the SSIM asked for, fewer colours could not be chosen either, and their sweeps end.
// Without dither and but for a bare --min-ssim (whose --colours 256 --min-ssim 1 is the best,
// the plain remap), once the grid's walks are done, the SSIM-aware remap
// (photo/remap/ssim_aware_remap.hpp) is swept and refined at the chosen candidate's colour
// count and the grid's next smaller one, around its byte price, beside the refinement of the
// grid, all its settings in one round and its refinement in one wide round: it costs
// several cheapest remaps a try, and gives more SSIM for the bytes (docs/benchmarks.md; where
// it bands more than allowed, as on a photo's sky, the cheapest remap's file stays the
// choice). The goal then chooses among all the candidates, of both remaps. 256 colours are
// tried by the plain remap alone (see startGrid).
//
// When the default chooses its dither, each strength's choice is made once more with its
// visible artefacts measured, which the choice reads of it alone (its other tries leave them
// out), and the stronger strengths are searched only where a probe of a few tries says they
// could change the choice (photo/search/dither_probe.hpp).
//
// The tries of one round depend on nothing but the rounds before, and the plan takes the
// results in its own order, so any way of running them gives the same choice.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "photo/remap/run_aware_remap.hpp"
#include "photo/search/search_goal.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

// The colour counts and remap methods of the search's grid: byte prices of the cheapest remap
// without dither, run tolerances of the greedy one with it; the first is a plain remap.
[[nodiscard]] std::vector<int> colourCountsFor(int maxColours);
[[nodiscard]] std::vector<RemapMethod> remapMethodsTried(double dither);
// The goal's choice among the tries kept, in the order given: their candidates as the table of
// tries, the choice, and the chosen file's palette and indices.
[[nodiscard]] SearchResult chooseAmongTries(const SearchGoal& goal, const Aim& aim,
                                            std::span<const TryResult* const> kept);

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

}  // namespace lumacoil::photo
