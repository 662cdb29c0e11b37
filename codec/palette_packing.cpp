#include "codec/palette_packing.hpp"

namespace lumacoil {

// Group g packs palette bytes A B C D (4g to 4g + 3) into bytes 3g to 3g + 2:
//   (4A + B div 16) mod 256,  (16B + C div 4) mod 256,  (64C + D mod 64) mod 256
// For DAC values 0 to 63 that is their 24 bits back to back, most significant first, which the
// viewer's palette loader takes apart again. Values above 63 go through the same sums: bits that
// do not fit are dropped and high bits shifted down carry into the value before them.
PackedPalette packPalette(const Palette& palette) {
    PackedPalette packed{};
    for (std::size_t g = 0; g < kPackedPaletteSize / 3; ++g) {
        const unsigned a = palette[4 * g];
        const unsigned b = palette[4 * g + 1];
        const unsigned c = palette[4 * g + 2];
        const unsigned d = palette[4 * g + 3];
        packed[3 * g] = static_cast<std::uint8_t>((4 * a + b / 16) % 256);
        packed[3 * g + 1] = static_cast<std::uint8_t>((16 * b + c / 4) % 256);
        packed[3 * g + 2] = static_cast<std::uint8_t>((64 * c + d % 64) % 256);
    }
    return packed;
}

// The viewer's palette loader: each group's 24 bits back to back, cut into four 6-bit values.
Palette unpackPalette(const PackedPalette& packed) {
    Palette palette{};
    for (std::size_t g = 0; g < kPackedPaletteSize / 3; ++g) {
        const unsigned b0 = packed[3 * g];
        const unsigned b1 = packed[3 * g + 1];
        const unsigned b2 = packed[3 * g + 2];
        palette[4 * g] = static_cast<std::uint8_t>(b0 >> 2);
        palette[4 * g + 1] = static_cast<std::uint8_t>((b0 & 3) << 4 | b1 >> 4);
        palette[4 * g + 2] = static_cast<std::uint8_t>((b1 & 0x0F) << 2 | b2 >> 6);
        palette[4 * g + 3] = static_cast<std::uint8_t>(b2 & 0x3F);
    }
    return palette;
}

}  // namespace lumacoil
