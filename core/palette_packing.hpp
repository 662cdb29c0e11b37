// The palette packed four 6-bit DAC values into three bytes.
#pragma once

#include <array>
#include <cstdint>

#include "core/raw_image.hpp"

namespace lumacoil {

inline constexpr std::size_t kPackedPaletteSize = 576;
using PackedPalette = std::array<std::uint8_t, kPackedPaletteSize>;

PackedPalette packPalette(const Palette& palette);

}  // namespace lumacoil
