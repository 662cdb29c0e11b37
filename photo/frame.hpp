// The frame: what the screen should show, in full colour, before any palette is chosen.
//
// Pixels of 8-bit sRGB, top row first, in the raw image's pixel order: 320 x 200 for a viewer,
// any size for the steps that do not write one (a small frame is what a check by hand or by
// brute force can cover). Every later step (palette, remap, scoring) works on it, and SSIM is
// measured against it.
#pragma once

#include <cstddef>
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
    std::size_t width = kScreenWidth;
    std::size_t height = kScreenHeight;
    std::vector<Rgb> pixels = std::vector<Rgb>(width * height);  // row by row

    std::size_t pixelCount() const { return pixels.size(); }
};

// A frame of width x height pixels, all black.
inline Frame blankFrame(std::size_t width, std::size_t height) {
    return Frame{.width = width, .height = height, .pixels = std::vector<Rgb>(width * height)};
}

// The picture as the screen would show it with this palette: each index's DAC colour widened
// to 8 bits the way the VGA DAC's 6 bits map onto 0 to 255 (top bits repeated below).
constexpr std::uint8_t widenDacValue(std::uint8_t value) {
    const unsigned six = value & 0x3FU;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

}  // namespace lumacoil::photo
