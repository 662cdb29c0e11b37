// The least-cost path: the remap of least colour error + bytePrice x bytes for a whole
// picture, by dynamic programming over the pixels in stream order, rows joined. The cheapest
// remap (photo/remap/cheapest_remap.hpp) runs it on the frame's own colours, the SSIM-aware
// one (photo/remap/ssim_aware_remap.hpp) on targets taken from SSIM.
//
// The pixel stream (codec/encoder.hpp): a literal costs 1 byte, a run of 2 to 253 equal pixels
// 2 bytes, runs go on across row ends, and only colours with an escape code can be run-coded.
// A run that ends in a pair (a length of 3k + 2) sends the pixel after it as a literal whatever
// it is, so the next colour's stretch starts one pixel later; and no pair or triple starts at
// the picture's last three pixels. Escape codes are the unused indices, min(used, unused) of
// them, given to the most frequent colours: with 128 colours or fewer every colour has one,
// with more only 256 - used do. The bytes are counted exactly as the encoder writes them, runs
// longer than 253 aside, whose lengths are followed along one path per state.
//
// Pure: the same targets, palette and price always give the same indices.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "photo/palette/dac_palette.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

// The path weighs, at each pixel, only the colours whose error is within a few bytes' worth
// of the nearest one's, and at most this many: where more lie in that band (a palette crowded
// near the pixel's colour, at a high price) the band is narrowed by halves. So what its way
// back takes stays bounded (a byte a colour weighed a pixel) however high the byte price.
inline constexpr std::size_t kMostColoursWeighed = 64;

// The mapping of least cost (the targets' weighted squares + bytePrice x the encoder's bytes)
// over the pixels in stream order, one target per pixel; only `runCoded` colours are run-coded
// (photo/remap/nearest_colours.hpp's runCodedColours).
[[nodiscard]] Indices cheapestTargetRemap(const DacPalette& palette, std::span<const PixelTarget> targets,
                                          const std::vector<bool>& runCoded, double bytePrice);

}  // namespace lumacoil::photo
