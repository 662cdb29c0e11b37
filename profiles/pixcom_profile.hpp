// What makes the shared run sequence PIXCOM: its banner, its name in the usage line, and no
// conversion ahead of the load (its input is a raw image already).
#pragma once

#include "core/run_sequence.hpp"

namespace lumacoil {

inline constexpr ToolProfile kPixcomProfile{"Lumacoil for Raw Image", "PIXCOM", nullptr};

}  // namespace lumacoil
