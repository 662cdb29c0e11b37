// The remaps' vocabulary, which the steps around them (quality, the viewer's writer, the
// preview) speak without reaching the remaps themselves: indices, a pixel's target, and a
// remap's result.
#pragma once

#include <cstdint>
#include <vector>

#include "photo/palette/dac_palette.hpp"

namespace lumacoil::photo {

using Indices = std::vector<std::uint8_t>;  // one per pixel of the frame, each below the palette's size

// What a pixel's colour costs the least-cost path (photo/remap/least_cost_path.hpp): per
// channel, a weight times the square of the distance from a target. The cheapest remap aims at
// the frame itself, the SSIM-aware one where SSIM's bound puts each pixel.
struct PixelTarget {
    float red = 0, green = 0, blue = 0;  // in 8-bit levels, and may lie outside 0 to 255
    float redWeight = 0, greenWeight = 0, blueWeight = 0;
};

// A remap's result: the palette the indices are to, and the indices.
struct Remapped {
    DacPalette palette;
    Indices indices;
};

}  // namespace lumacoil::photo
