// The run-aware remap: each pixel of the frame gets a palette index, chosen for what this
// format stores cheaply as well as for its colour.
//
// The pixel stream (codec/encoder.hpp): a literal costs 1 byte, a run of 2 to 253 equal pixels
// 2 bytes, runs go on across row ends, and only colours with an escape code can be run-coded.
// A run that ends in a pair (a length of 3k + 2) sends the pixel after it as a literal whatever
// it is, so the next colour's stretch starts one pixel later; and no pair or triple starts at
// the picture's last three pixels. Escape codes are the unused indices, min(used, unused) of
// them, given to the most frequent colours: with 128 colours or fewer every colour has one,
// with more only 256 - used do.
//
// Two remaps use that, over the pixels in stream order, rows joined:
// - cheapestRemap: a dynamic programme finds the mapping of least colour error + bytePrice x
//   bytes for the whole picture, the bytes counted exactly as the encoder writes them (runs
//   longer than 253 aside, whose lengths are followed along one path per state); at a price
//   of 0 it is the nearest-colour remap;
// - greedyRemap: a pixel keeps the colour of the run before it while that colour is at most
//   `tolerance` worse than its nearest one, and a run starts with the allowed colour that stays
//   allowed longest. It is the one that works with dithering (error diffusion, Floyd-Steinberg
//   weights, scaled by `dither`), which breaks runs and so is off unless asked for. With a
//   tolerance and dither of 0 each pixel gets its nearest colour.
// A third, ssimAwareRemap (photo/ssim_aware_remap.hpp), runs the cheapest remap's dynamic
// programme on costs taken from SSIM and moves the palette's entries too.
// A RemapMethod is one of the three with its settings; remapFrame runs whichever it holds.
//
// Pure: the same frame, palette and method always give the same indices. Frames of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"
#include "photo/pixel_target.hpp"
#include "photo/ssim_aware_remap.hpp"

namespace lumacoil::photo {

struct CheapestRemap {
    // The colour error (squared colourDistance) one byte of the file is worth.
    double bytePrice = 0;
    friend bool operator==(const CheapestRemap&, const CheapestRemap&) = default;
};

struct GreedyRemap {
    // How much more colour error (in 8-bit levels, weighted as colourDistance does) a pixel may
    // take to continue the run before it; 0 is a plain nearest-colour remap.
    double tolerance = 0;
    // 0 to 1: the share of each pixel's colour error passed on to the pixels not yet mapped.
    double dither = 0;
    friend bool operator==(const GreedyRemap&, const GreedyRemap&) = default;
};

using RemapMethod = std::variant<CheapestRemap, GreedyRemap, SsimAwareRemap>;

// The method's one setting that a search steps through, the byte price or the tolerance.
[[nodiscard]] double settingOf(const RemapMethod& method);
// The method at `share` (0 to 1) of the way from `low` to `high`, which are of one kind.
[[nodiscard]] RemapMethod methodBetween(const RemapMethod& low, const RemapMethod& high, double share);

using Indices = std::vector<std::uint8_t>;  // one per pixel of the frame, each below the palette's size

// The distance between two colours in 8-bit levels, green weighted most and blue least, as the
// eye sees differences: sqrt((2 dr^2 + 4 dg^2 + 3 db^2) / 9).
[[nodiscard]] double colourDistance(double dr, double dg, double db);
// Those weights of red, green and blue; they add up to 1.
inline constexpr std::array<double, 3> kColourWeights{2.0 / 9, 4.0 / 9, 3.0 / 9};

// Each pixel's nearest palette entry and its distance: the plain remap, and what the run-aware
// one measures its choices against. It does not depend on the settings, so a search over
// tolerances works it out once per palette.
struct NearestColours {
    Indices index;                // one per pixel
    std::vector<float> distance;  // one per pixel, as colourDistance gives it
};
[[nodiscard]] NearestColours nearestColours(const Frame& frame, const DacPalette& palette);

// Which palette entries can be run-coded when the frame is mapped to them: all of them when
// there are 128 or fewer, otherwise the 256 - used most frequent of the nearest-colour mapping.
[[nodiscard]] std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize);

// Each takes the nearest colours already worked out for this frame and palette, which a search
// over settings works out once per palette.
[[nodiscard]] Indices cheapestRemap(const Frame& frame, const DacPalette& palette, const CheapestRemap& method,
                                    const NearestColours& nearest);
[[nodiscard]] Indices greedyRemap(const Frame& frame, const DacPalette& palette, const GreedyRemap& method,
                                  const NearestColours& nearest);
// The palette the indices are to (moved by an SSIM-aware remap, as given by the other two) and
// the indices.
[[nodiscard]] Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method,
                                  const NearestColours& nearest);
[[nodiscard]] Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method);

// cheapestRemap's targets (photo/pixel_target.hpp) are the frame's pixels, each weighted by
// kColourWeights, so that its cost is colourDistance squared.
[[nodiscard]] std::vector<PixelTarget> colourTargets(const Frame& frame);

// The cheapest remap weighs, at each pixel, only the colours whose error is within a few bytes'
// worth of the nearest one's, and at most this many: where more lie in that band (a palette
// crowded near the pixel's colour, at a high price) the band is narrowed by halves. So what its
// way back takes stays bounded (a byte a colour weighed a pixel) however high the byte price.
inline constexpr std::size_t kMostColoursWeighed = 64;

// The mapping of least cost (the targets' weighted squares + bytePrice x the encoder's bytes)
// over the pixels in stream order, one target per pixel; only `runCoded` colours are run-coded
// (see runCodedColours).
[[nodiscard]] Indices cheapestTargetRemap(const DacPalette& palette, std::span<const PixelTarget> targets,
                                          const std::vector<bool>& runCoded, double bytePrice);

}  // namespace lumacoil::photo
