// The run-aware remap: each pixel of the frame gets a palette index, chosen for what this
// format stores cheaply as well as for its colour. Three remaps do it, each in its own file:
// - cheapestRemap (photo/remap/cheapest_remap.hpp): the least-cost path of colour error +
//   bytePrice x bytes for the whole picture (photo/remap/least_cost_path.hpp);
// - greedyRemap (photo/remap/greedy_remap.hpp): runs kept while a colour is within a
//   tolerance of the nearest one, with dithering if asked for;
// - ssimAwareRemap (photo/remap/ssim_aware_remap.hpp): the least-cost path on costs taken
//   from SSIM, the palette's entries moved too.
// Beside them, the general quantizer's own picture (photo/palette/quantizer_remap.hpp), which
// seeks no runs and brings its own palette: the sharpest file is chosen among all of them.
// A RemapMethod is one of the four with its settings; remapFrame runs whichever it holds.
//
// Pure: the same frame, palette and method always give the same indices. Frames of any size.
#pragma once

#include <span>
#include <variant>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/palette/quantizer_remap.hpp"
#include "photo/remap/cheapest_remap.hpp"
#include "photo/remap/greedy_remap.hpp"
#include "photo/remap/nearest_colours.hpp"
#include "photo/remap/ssim_aware_remap.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

using RemapMethod = std::variant<CheapestRemap, GreedyRemap, SsimAwareRemap, QuantizerRemap>;

// The method's one setting that a search steps through, the byte price or the tolerance (the
// quantizer's picture has none: 0).
[[nodiscard]] double settingOf(const RemapMethod& method);
// The method at `share` (0 to 1) of the way from `low` to `high`, which are of one kind.
[[nodiscard]] RemapMethod methodBetween(const RemapMethod& low, const RemapMethod& high, double share);
// The remaps a search steps through without SSIM-aware rounds, one for each setting in the
// order given: the cheapest remap at those byte prices, or with dither the greedy one at those
// run tolerances.
[[nodiscard]] std::vector<RemapMethod> plainMethodsAt(std::span<const double> settings, double dither);

// The palette the indices are to (moved by an SSIM-aware remap, the quantizer's own for its
// picture, as given by the other two) and the indices. `nearest` is the frame's nearest colours in `palette`, which a search over
// settings works out once per palette.
[[nodiscard]] Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method,
                                  const NearestColours& nearest);
[[nodiscard]] Remapped remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method);

}  // namespace lumacoil::photo
