// Each pixel's nearest palette entry, by the colour weights (photo/colour/colour_weights.hpp):
// the plain remap, and what the run-aware remaps measure their choices against; and which
// entries the encoder will give an escape code, so that they can be run-coded.
#pragma once

#include <cstddef>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

// The nearest colours do not depend on a remap's settings, so a search over settings works
// them out once per palette.
struct NearestColours {
    Indices index;                // one per pixel
    std::vector<float> distance;  // one per pixel, as colourDistance gives it
};
[[nodiscard]] NearestColours nearestColours(const Frame& frame, const DacPalette& palette);

// Which palette entries can be run-coded when the frame is mapped to them: all of them when
// there are 128 or fewer, otherwise the 256 - used most frequent of the nearest-colour mapping.
[[nodiscard]] std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize);

}  // namespace lumacoil::photo
