// What a pixel's colour costs the run-aware remap's dynamic programme: per channel, a weight
// times the square of the distance from a target. The cheapest remap aims at the frame itself,
// the SSIM-aware one where SSIM's bound puts each pixel.
#pragma once

namespace lumacoil::photo {

struct PixelTarget {
    float red = 0, green = 0, blue = 0;  // in 8-bit levels, and may lie outside 0 to 255
    float redWeight = 0, greenWeight = 0, blueWeight = 0;
};

}  // namespace lumacoil::photo
