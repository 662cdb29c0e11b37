// The raw image: a 256-colour VGA palette followed by 320 x 200 pixels of one byte each.
//
// File layout (no header, signature or size field):
//   offset 0      768 bytes  palette, entry k at 3k: red, green, blue, DAC values 0 to 63
//   offset 768  64000 bytes  pixels, 200 rows of 320, top row first, left to right
//   offset 64768   any       never read
// PIXCOM's input and DIBCOM's temporary file are both in this form, and it is the layout of
// mode 13h display memory, so the viewer puts the pixel block on the screen unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dos/runtime.hpp"

namespace lumacoil {

inline constexpr std::size_t kScreenWidth = 320;
inline constexpr std::size_t kScreenHeight = 200;
inline constexpr std::size_t kPaletteSize = 768;
inline constexpr std::size_t kPixelCount = kScreenWidth * kScreenHeight;  // 64,000
inline constexpr std::size_t kRawImageSize = kPaletteSize + kPixelCount;  // 64,768

using Palette = std::array<std::uint8_t, kPaletteSize>;
using PixelSpan = std::span<const std::uint8_t, kPixelCount>;

struct RawImage {
    Palette palette{};
    std::uint8_t* pixels = nullptr;  // one block of kPixelCount bytes from the memory pool
    std::uint16_t pixelCount = 0;    // bytes the pixel read delivered; 64,000 once loaded

    PixelSpan pixelData() const { return PixelSpan(pixels, kPixelCount); }
};

enum class LoadOutcome { Loaded, OpenFailed, SizeInvalid };

// Opens `name` (read and write access, unchecked), takes the pixel block from the memory pool
// and reads the palette and the pixels with two unchecked block reads, straight into place.
// On Loaded the file is left open in `file` for the caller to close. The caller has already
// made sure that the pool has a free block of 64,000 bytes.
LoadOutcome loadRawImage(dos::Runtime& run, std::string_view name, RawImage& image,
                         dos::FileHandle& file);

}  // namespace lumacoil
