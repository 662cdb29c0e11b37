// The cheapest remap: the least-cost path (photo/remap/least_cost_path.hpp) aimed at the
// frame's own colours, so that its cost is the colour error (colourDistance squared) +
// bytePrice x the encoder's bytes. At a price of 0 it is the nearest-colour remap.
//
// Pure: the same frame, palette and price always give the same indices. Frames of any size.
#pragma once

#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/remap/nearest_colours.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

struct CheapestRemap {
    // The colour error (squared colourDistance) one byte of the file is worth.
    double bytePrice = 0;
    friend bool operator==(const CheapestRemap&, const CheapestRemap&) = default;
};

// `nearest` is the frame's nearest colours in `palette`, which a search over prices works out
// once per palette.
[[nodiscard]] Indices cheapestRemap(const Frame& frame, const DacPalette& palette, const CheapestRemap& method,
                                    const NearestColours& nearest);

// The cheapest remap's targets are the frame's pixels, each weighted by kColourWeights
// (photo/colour/colour_weights.hpp), so that its cost is colourDistance squared.
[[nodiscard]] std::vector<PixelTarget> colourTargets(const Frame& frame);

}  // namespace lumacoil::photo
