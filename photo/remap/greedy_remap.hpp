// The greedy remap: over the pixels in stream order, rows joined, a pixel keeps the colour of
// the run before it while that colour is at most `tolerance` worse than its nearest one, and a
// run starts with the allowed colour that stays allowed longest. It is the remap that works
// with dithering (error diffusion, Floyd-Steinberg weights, scaled by `dither`), which breaks
// runs and so is off unless asked for. With a tolerance and dither of 0 each pixel gets its
// nearest colour.
//
// Pure: the same frame, palette and settings always give the same indices. Frames of any size.
#pragma once

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/remap/nearest_colours.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

struct GreedyRemap {
    // How much more colour error (in 8-bit levels, weighted as colourDistance does) a pixel may
    // take to continue the run before it; 0 is a plain nearest-colour remap.
    double tolerance = 0;
    // 0 to 1: the share of each pixel's colour error passed on to the pixels not yet mapped.
    double dither = 0;
    friend bool operator==(const GreedyRemap&, const GreedyRemap&) = default;
};

// `nearest` is the frame's nearest colours in `palette`, which a search over tolerances works
// out once per palette.
[[nodiscard]] Indices greedyRemap(const Frame& frame, const DacPalette& palette, const GreedyRemap& method,
                                  const NearestColours& nearest);

}  // namespace lumacoil::photo
