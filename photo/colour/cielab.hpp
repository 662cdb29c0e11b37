// CIELAB: colours as the eye tells them apart, for the choices where plain RGB distances
// mislead. The weighted RGB distance (photo/colour/colour_weights.hpp) treats a tint in a grey or a
// step in a dark tone like any other step of the same size, while the eye (and CIEDE2000)
// sees those most; CIELAB's distance is close to what the eye sees.
//
// sRGB in, D65 white; L* from 0 to 100, a* and b* about -128 to 127.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "photo/palette/dac_palette.hpp"
#include "photo/frame/frame.hpp"

namespace lumacoil::photo {

using Lab = std::array<float, 3>;  // L*, a*, b*

// CIELAB's curve: the cube root of a relative value above kLabEpsilon, a straight line of slope
// kLabKappa / 116 below it (L* = kLabKappa x Y there).
inline constexpr double kLabEpsilon = 216.0 / 24389;
inline constexpr double kLabKappa = 24389.0 / 27;

// An sRGB level's linear light, 0 to 1.
[[nodiscard]] double linearLight(std::uint8_t level);

[[nodiscard]] Lab labOf(const Rgb& colour);
[[nodiscard]] std::vector<Lab> labOf(const Frame& frame);

// The squared CIELAB distance.
[[nodiscard]] float labDistanceSquared(const Lab& a, const Lab& b);

// For each pixel, the palette entry whose shown colour is nearest in CIELAB (the first of
// equals).
[[nodiscard]] std::vector<std::uint8_t> labNearestEntries(std::span<const Lab> pixels, const DacPalette& palette);

}  // namespace lumacoil::photo
