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

#include "codec/picture.hpp"
#include "codec/viewer_format.hpp"  // widenDacValue: what the screen shows of a DAC value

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

}  // namespace lumacoil::photo
