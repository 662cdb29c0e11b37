// The search's threads: one round's tries run side by side, within a budget of memory, in an
// order that keeps the threads busy. The plan takes the results in its own order, so the
// choice is the same however many threads run them.
#pragma once

#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

// Runs one round's tries on up to `threads` threads (at least one: this one); the results are
// in the tries' order. The first failure is thrown once all have stopped.
[[nodiscard]] std::vector<TryResult> runRound(const Frame& frame, const std::vector<Try>& tries, PaletteStore& palettes,
                                              unsigned threads);

}  // namespace lumacoil::photo
