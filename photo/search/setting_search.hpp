// The search: which colour count and byte price (or, with dither, run tolerance) make the
// best viewer for this frame. It is made of its parts, each in a file of its own:
//   search_goal     what the goal asks for, and its choice among the candidates;
//   search_tries    a try made into a viewer in memory and measured, and the palettes (and
//                   what else is made once per frame) that the tries share;
//   search_plan     which tries a goal needs, round by round;
//   budget_plan     the plan of a size alone, in which a larger size never chooses worse;
//   search_threads  one round's tries run side by side;
//   search_report   the report line and the table of tries, as imgcom prints them.
//
// For a caller that runs the tries where it likes (threads, workers):
//
//   SearchPlan plan(goal);
//   PaletteStore palettes(frame);
//   for (auto tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
//       std::vector<TryResult> done;
//       for (const Try& t : tries) done.push_back(runTry(frame, t, palettes));  // in any order, anywhere
//       plan.record(std::move(done));
//   }
//   SearchResult result = plan.choose();
//
// The tries of one round depend on nothing but the rounds before, and the plan takes the
// results in its own order, so any way of running them gives the same choice.
#pragma once

#include "photo/frame/frame.hpp"
#include "photo/search/search_goal.hpp"
#include "photo/search/search_plan.hpp"
#include "photo/search/search_report.hpp"
#include "photo/search/search_threads.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

// The whole search, its tries run on up to `threads` threads at once (0: as many as the
// machine has cores).
[[nodiscard]] SearchResult searchSettings(const Frame& frame, const SearchGoal& goal, unsigned threads = 0);

}  // namespace lumacoil::photo
