// What makes the shared run sequence DIBCOM: its banner, its name in the usage line, and the
// BMP conversion into the temporary raw image ahead of the load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bmp/bmp_import.hpp"
#include "core/run_sequence.hpp"

namespace lumacoil {

// convertBmpToRaw in the shape of the run sequence's conversion step: its result code 0 to 5.
inline std::uint8_t convertBmpStep(dos::Runtime& run, std::string_view bmpName, std::string& tempName) {
    return static_cast<std::uint8_t>(convertBmpToRaw(run, bmpName, tempName));
}

inline constexpr ToolProfile kDibcomProfile{"Lumacoil for BMP Image", "DIBCOM", convertBmpStep};

}  // namespace lumacoil
