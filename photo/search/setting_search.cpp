/*
 * Drives the search from goal to choice: the plan hands out a round, gets its results back, and
 * ends the loop with an empty round.
 */
#include "photo/search/setting_search.hpp"

#include <algorithm>
#include <thread>
#include <vector>

namespace lumacoil::photo {

SearchResult searchSettings(const Frame& frame, const SearchGoal& goal, unsigned threads) {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one.
    if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
    SearchPlan plan(goal);
    PaletteStore palettes(frame);
    for (std::vector<Try> tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
        plan.record(runRound(frame, tries, palettes, threads));
    }
    return plan.choose();
}

}  // namespace lumacoil::photo
