// The frame: what the screen should show, in full colour, before any palette is chosen.
//
// 320 x 200 pixels of 8-bit sRGB, top row first, in the raw image's pixel order. Every later
// step (palette, remap, scoring) works on it, and SSIM is measured against it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/raw_image.hpp"

namespace lumacoil::photo {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Frame {
    std::vector<Rgb> pixels = std::vector<Rgb>(kPixelCount);  // kPixelCount, row by row
};

// The picture as the screen would show it with this palette: each index's DAC colour widened
// to 8 bits the way the VGA DAC's 6 bits map onto 0 to 255 (top bits repeated below).
constexpr std::uint8_t widenDacValue(std::uint8_t value) {
    const unsigned six = value & 0x3FU;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

}  // namespace lumacoil::photo
