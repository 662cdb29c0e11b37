// What the eye sees go wrong on a smooth picture: bands and dither noise.
//
// SSIM prefers a posterised gradient to a dithered one, and the banding index of
// picture_quality.hpp, which counts the lightness error where the frame is smooth, misses the
// cells of a 2-D hue gradient and the steps of the DAC's 64 levels in dark greys: their errors
// are small, a step or less of the DAC, but the eye sees every edge between two of them. So
// this measure looks at the error's edges, not at its size:
//
// - Each pixel becomes three channels of about one CIELAB L* unit each: a lightness and two
//   opponent colours (red against green, yellow against blue), from each sRGB channel's own
//   L*. The error is what the screen shows less the frame, channel by channel.
// - Banding: the error, blurred as the eye blurs a pixel pattern (a binomial filter of radius
//   4, sigma about 1.4 pixels), has a gradient. A band's edge keeps its whole contrast through
//   the blur (a blurred step still climbs the same height), a dither of neighbouring levels
//   loses it, and an error that drifts slowly (a gradient a shade too dark) has almost none.
//   What the gradient has above a threshold of visibility counts, summed over the picture.
// - Noise: the part of the error finer than that blur (the error less its blur): the speckle
//   of a dither, the grain of an error diffusion among colours far apart. It counts a tenth as
//   much as a band's edge of the same contrast (set by eye on the bench set's crops at 3 x: a
//   dither of half strength wins where bands show, and loses on flat art and at full strength).
// - Both are weighed by how smooth the frame is nearby: texture hides bands and noise alike
//   (the frame's own detail, its lightness less its blur, squared and averaged nearby, against
//   a contrast of about 1 L*).
//
// Both figures are 0 for identical pictures; their sum, total(), is what the eye weighs: on the
// bench set's photos and wallpapers, bands show from about 2.
// The work is in integers up to the last sums, which use only IEEE-754's correctly rounded
// operations (+, -, *, / and sqrt), so a wasm build gives bit-identical figures: no exp, pow
// or cbrt of a C library (the per-channel L* comes from a table).
#pragma once

#include <cstdint>
#include <vector>

#include "photo/frame/frame.hpp"

namespace lumacoil::photo {

struct VisibleArtefacts {
    double banding = 0;  // edges of the error in smooth areas: bands, cells, contours, steps
    double noise = 0;    // fine speckle of the error in smooth areas

    [[nodiscard]] double total() const { return banding + noise; }
};

// A frame's channels and smoothness, worked out once for every picture measured against it.
class ArtefactReference {
public:
    explicit ArtefactReference(const Frame& frame);
    // `shown` has the frame's size.
    [[nodiscard]] VisibleArtefacts measure(const Frame& shown) const;

    // Three channels of a frame, each pixel's in about tenths of an L* unit.
    struct Channels {
        std::vector<std::int32_t> lightness, redGreen, yellowBlue;
    };

private:
    std::size_t width_, height_;
    Channels reference_;
    std::vector<double> visibility_;  // 1 where the frame is flat, towards 0 in texture
};

// The two frames have one size.
[[nodiscard]] VisibleArtefacts measureArtefacts(const Frame& reference, const Frame& shown);

}  // namespace lumacoil::photo
