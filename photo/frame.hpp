// The frame: what the screen should show, in full colour, before any palette is chosen.
//
// 320 x 200 pixels of 8-bit sRGB, top row first, in the raw image's pixel order. Every later
// step (palette, remap, scoring) works on it, and SSIM is measured against it.
#pragma once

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
    std::vector<Rgb> pixels = std::vector<Rgb>(kPixelCount);  // kPixelCount, row by row
};

}  // namespace lumacoil::photo
