/*
 * Answers a price of 0 with the nearest-colour indices already worked out, and otherwise hands the
 * frame's pixels, as weighted targets, to the least-cost path search, with the run-coded colours
 * taken from the same nearest map.
 */
#include "photo/remap/cheapest_remap.hpp"

#include "photo/colour/colour_weights.hpp"
#include "photo/remap/least_cost_path.hpp"

namespace lumacoil::photo {

std::vector<PixelTarget> colourTargets(const Frame& frame) {
    std::vector<PixelTarget> targets(frame.pixelCount());
    for (std::size_t p = 0; p < targets.size(); ++p) {
        const Rgb& pixel = frame.pixels[p];
        targets[p] = {.red = float(pixel.red), .green = float(pixel.green), .blue = float(pixel.blue),
                      .redWeight = float(kColourWeights[0]), .greenWeight = float(kColourWeights[1]),
                      .blueWeight = float(kColourWeights[2])};
    }
    return targets;
}

Indices cheapestRemap(const Frame& frame, const DacPalette& palette, const CheapestRemap& method,
                      const NearestColours& nearest) {
    // The negated test also catches a negative price and one that is not a number.
    if (!(method.bytePrice > 0)) return nearest.index;
    return cheapestTargetRemap(palette, colourTargets(frame), runCodedColours(nearest, palette.colours.size()),
                               method.bytePrice);
}

}  // namespace lumacoil::photo
