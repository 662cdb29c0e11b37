// The picture every viewer shows: a 256-colour VGA palette and 320 x 200 pixels of one byte
// each, in the order of mode 13h display memory.
//
// The raw image file holds exactly that (no header, signature or size field):
//   offset 0      768 bytes  palette, entry k at 3k: red, green, blue, DAC values 0 to 63
//   offset 768  64000 bytes  pixels, 200 rows of 320, top row first, left to right
//   offset 64768   any       never read
// PIXCOM's input and DIBCOM's temporary file are both in this form, and since it is the layout
// of display memory, the viewer puts the pixel block on the screen unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumacoil {

inline constexpr std::size_t kScreenWidth = 320;
inline constexpr std::size_t kScreenHeight = 200;
inline constexpr std::size_t kColourCount = 256;  // palette entries, and the values of a pixel
inline constexpr std::size_t kPaletteSize = 3 * kColourCount;                 // 768
inline constexpr std::size_t kPixelCount = kScreenWidth * kScreenHeight;  // 64,000
inline constexpr std::size_t kRawImageSize = kPaletteSize + kPixelCount;  // 64,768

using Palette = std::array<std::uint8_t, kPaletteSize>;
using PixelSpan = std::span<const std::uint8_t, kPixelCount>;

}  // namespace lumacoil
