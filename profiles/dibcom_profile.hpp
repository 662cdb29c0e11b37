// What makes the shared run sequence DIBCOM: its banner, its name in the usage line, and the
// BMP conversion into the temporary raw image ahead of the load.
#pragma once

#include "bmp/bmp_import.hpp"
#include "core/run_sequence.hpp"

namespace lumacoil {

inline constexpr ToolProfile kDibcomProfile{"Lumacoil for BMP Image", "DIBCOM", convertBmpToRaw};

}  // namespace lumacoil
