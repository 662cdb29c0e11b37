// The verdict on a run: did the program behave as a picture viewer does?
//
// A viewer sets mode 13h, chooses DAC index 0 and loads all 256 colours, waits for a key with
// the picture on the screen, sets mode 3 and ends through INT 21h/4Ch; it reads nothing that
// neither DOS nor itself put in memory. Anything else is the first thing that went wrong.
#pragma once

#include <cstdint>
#include <string>

#include "codec/grouped_number.hpp"
#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

// Empty when the run is what a viewer does; otherwise one line that says what went wrong.
[[nodiscard]] std::string whyNotViewer(const RunResult& result);
[[nodiscard]] inline bool behavedAsViewer(const RunResult& result) { return whyNotViewer(result).empty(); }

// The mode sets as a short text: "13h, 03h", "13h ×1,000,000, 03h"; "none" for no mode set.
// Bounded by kMaxModeRuns whatever the program did.
std::string describeVideoModes(const RunResult& result);

}  // namespace lumacoil::pc
