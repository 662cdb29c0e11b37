// The palette packed four 6-bit DAC values into three bytes (codec/viewer_format.hpp), and
// unpacked again as the viewer's palette loader does.
#pragma once

#include <array>
#include <cstdint>

#include "codec/picture.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil {

using PackedPalette = std::array<std::uint8_t, kPackedPaletteSize>;

[[nodiscard]] PackedPalette packPalette(const Palette& palette);

// The 768 values the viewer's palette loader sends to the DAC for a packed palette.
[[nodiscard]] Palette unpackPalette(const PackedPalette& packed);

}  // namespace lumacoil
