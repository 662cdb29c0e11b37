// The run-aware remap: each pixel of the frame gets a palette index, chosen for what this
// format stores cheaply as well as for its colour.
//
// The cost model of the pixel stream: a literal costs 1 byte, a run of 2 to 253 equal pixels 2
// bytes (so a stretch of fewer than 3 saves nothing), runs go on across row ends, and only
// colours with an escape code can be run-coded. Escape codes are the unused indices, min(used,
// unused) of them, given to the most frequent colours: with 128 colours or fewer every colour
// has one, with more only 256 - used do.
//
// Two ways to use that, over the pixels in stream order, rows joined:
// - the cheapest remap (bytePrice > 0): a dynamic programme finds the mapping of least colour
//   error + bytePrice x bytes for the whole picture, the bytes counted as the stream pays them;
// - the greedy remap (tolerance > 0): a pixel keeps the colour of the run before it while that
//   colour is at most `tolerance` worse than its nearest one, and a run starts with the allowed
//   colour that stays allowed longest. It is the one that works with dithering.
// Dithering (error diffusion, Floyd-Steinberg weights, scaled by `dither`) breaks runs, so it
// is off unless asked for. With neither, each pixel gets its nearest colour.
//
// Pure: the same frame, palette and settings always give the same indices.
#pragma once

#include <cstdint>
#include <vector>

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"

namespace lumacoil::photo {

struct RemapSettings {
    // How much more colour error (in 8-bit levels, weighted as colourDistance does) a pixel may
    // take to continue the run before it; 0 is a plain nearest-colour remap.
    double tolerance = 0;
    // 0 to 1: the share of each pixel's colour error passed on to the pixels not yet mapped.
    double dither = 0;
    // Above 0 (and without dither): the remap minimises colour error + bytePrice x bytes over
    // the whole picture instead, the error being the squared colourDistance.
    double bytePrice = 0;
};

using Indices = std::vector<std::uint8_t>;  // kPixelCount, each below the palette's size

// The distance between two colours in 8-bit levels, green weighted most and blue least, as the
// eye sees differences: sqrt((2 dr^2 + 4 dg^2 + 3 db^2) / 9).
double colourDistance(double dr, double dg, double db);

// Each pixel's nearest palette entry and its distance: the plain remap, and what the run-aware
// one measures its choices against. It does not depend on the settings, so a search over
// tolerances works it out once per palette.
struct NearestColours {
    Indices index;                // kPixelCount
    std::vector<float> distance;  // kPixelCount, as colourDistance gives it
};
NearestColours nearestColours(const Frame& frame, const DacPalette& palette);

// Which palette entries can be run-coded when the frame is mapped to them: all of them when
// there are 128 or fewer, otherwise the 256 - used most frequent of the nearest-colour mapping.
std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize);

Indices remapForRuns(const Frame& frame, const DacPalette& palette, const RemapSettings& settings);
// The same, with the nearest colours already worked out for this frame and palette.
Indices remapForRuns(const Frame& frame, const DacPalette& palette, const RemapSettings& settings,
                     const NearestColours& nearest);

}  // namespace lumacoil::photo
