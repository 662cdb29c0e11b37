// The SSIM-aware remap: the run-aware remap of least cost, with the cost taken from SSIM as
// photo/quality/picture_quality.hpp measures it instead of from the colour error alone, and the
// palette's entries moved to where that cost puts them.
//
// SSIM's loss in one 7 x 7 window of one channel is close to
//   mu_e^2 / (mu_x^2 + mu_y^2 + C1) + s_e^2 / (s_x^2 + s_y^2 + C2)
// for the frame x, the picture y and their difference e (mean mu, sample variance s^2). With the
// denominators taken from the current picture, that is a quadratic in the pixels' errors, and
// the mean's square in it is bounded above by its tangent where it is concave (or by the mean
// of the squares where it is convex). Summed over the windows that cover a pixel, the bound is
// a weighted squared distance from a target: box filters of the frame and the picture give
// both. Flat areas weigh most and textured ones least, and the target keeps a flat area's
// shift of the mean where SSIM does not mind it. So each round (majorise, then minimise):
//   - after the first, each palette entry moves to the weighted mean of its pixels' targets,
//     on the DAC level nearest to it (entry 0, the border's colour, stays);
//   - the weights and targets are taken from the frame and the current picture;
//   - the cheapest remap's dynamic programme finds the mapping of least weighted error +
//     bytePrice x the encoder's bytes, exactly.
// The first round starts from each pixel's nearest colour; one round keeps the palette, and no
// round at all is cheapestRemap's picture at the same price. The rounds before the last may be
// run at a price of their own (leadPrice): the palette they move to and the weights they leave
// are then shared by every price of the last round (SsimAwareLead), so that a search's tries at
// many prices each cost one remap.
//
// SSIM alone trades colour for structure: a small saturated feature (green eyes in a brown
// face) takes the colour of its surroundings if that keeps a run going, since the window's
// mean is what SSIM weighs least. A plain squared colour error (colourDistance's weights),
// weighed at `colourGuard` of a flat window's weight, keeps colours where they were.
//
// Under a tight budget the runs cost more colour than that guards: photos come out further
// from their frames in colour (CIEDE2000 after a blur of 2 pixels, what the eye sees of colour)
// than their palettes alone (each pixel its nearest entry) put them (docs/benchmarks.md).
// `colourFirst` then keeps the colour the eye sees, for a little SSIM:
//   - SSIM's bound keeps no flat window's shift of the mean: its target is the frame;
//   - each target aims past the frame by kMeanPull of the current picture's error averaged over
//     the window centred on the pixel: the remap's next choices are biased as its last were
//     (the same palette, the same runs), and aiming past the frame cancels much of that;
//   - the guard aims at the palette entry nearest in CIELAB (photo/colour/cielab.hpp) rather than at the
//     frame, as the weighted RGB distance picks tinted entries for greys and steps too dark;
//   - the palette's entries still move towards the frame's own colours.
//
// The weights are scaled so that a flat area costs what the colour error costs cheapestRemap:
// a byte price means about as much to both.
//
// Pure: the same frame, palette and settings always give the same palette and indices.
// Frames of any size; below 7 pixels on a side the window is as large as the frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "photo/palette/dac_palette.hpp"
#include "photo/frame/frame.hpp"
#include "photo/remap/nearest_colours.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

struct SsimAwareRemap {
    // The weighted error one byte of the file is worth, as CheapestRemap's bytePrice.
    double bytePrice = 0;
    // Rounds of (palette move,) weights and remap, from the nearest-colour picture on.
    int rounds = 3;
    // The plain colour error's weight, as a share of a flat window's.
    double colourGuard = 0.3;
    // Colour before SSIM, for a tight budget (see the top of this file).
    bool colourFirst = false;
    // The byte price of the rounds before the last; none: bytePrice.
    std::optional<double> leadPrice{};
    friend bool operator==(const SsimAwareRemap&, const SsimAwareRemap&) = default;
};

// What the last round starts from: the palette as the rounds before it moved it, the picture
// they made, the colours that can be run-coded (that picture's most frequent, as the encoder
// will choose them) and the last round's weights and targets. It depends on the frame, the
// palette and the method's rounds, colourGuard, colourFirst and leadPrice (on its bytePrice too
// where it has no leadPrice).
struct SsimAwareLead {
    DacPalette palette;
    std::vector<std::uint8_t> indices;
    std::vector<bool> runCoded;  // by palette entry
    std::vector<PixelTarget> targets;
};

// `nearest` is the frame's nearest colours in `palette`, as for cheapestRemap.
[[nodiscard]] SsimAwareLead ssimAwareLead(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                                          const NearestColours& nearest);
// The last round from a lead made for this frame, palette and method (as ssimAwareLead makes it).
[[nodiscard]] Remapped ssimAwareRemap(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                                      const NearestColours& nearest, const SsimAwareLead& lead);
[[nodiscard]] Remapped ssimAwareRemap(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                                      const NearestColours& nearest);

}  // namespace lumacoil::photo
