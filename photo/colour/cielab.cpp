/*
 * Converts sRGB pixels to CIELAB and matches them to a palette by squared distance there. A
 * colour's 8-bit levels go through a table to linear light, then by a matrix to XYZ relative to
 * white, then through the cube-root curve to L*, a* and b*. The matching takes pixels already
 * converted, while it converts the palette's shown colours itself, once per call.
 */
#include "photo/colour/cielab.hpp"

#include <cmath>
#include <limits>

#include "photo/maths/portable_math.hpp"

namespace lumacoil::photo {

double linearLight(std::uint8_t level) {
    // Built on the first call and kept, so later calls cost one lookup instead of a power.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> made{};
        for (std::size_t v = 0; v < 256; ++v) {
            const double x = double(v) / 255;
            made[v] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        }
        return made;
    }();
    return table[level];
}

namespace {

// CIELAB's cube root, with its straight part near black.
double labCurve(double t) { return t > kLabEpsilon ? cubeRoot(t) : (kLabKappa * t + 16) / 116; }

}  // namespace

Lab labOf(const Rgb& colour) {
    const double r = linearLight(colour.red), g = linearLight(colour.green), b = linearLight(colour.blue);
    // sRGB's primaries to XYZ, each over D65 white's.
    const double x = labCurve((0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047);
    // No divisor here: these three coefficients already add up to 1, white's Y, within rounding.
    const double y = labCurve(0.2126729 * r + 0.7151522 * g + 0.0721750 * b);
    const double z = labCurve((0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883);
    // White has x, y and z near 1, giving L* 116 - 16 = 100; any grey has them nearly equal, so a*
    // and b* stay near 0.
    return {static_cast<float>(116 * y - 16), static_cast<float>(500 * (x - y)), static_cast<float>(200 * (y - z))};
}

std::vector<Lab> labOf(const Frame& frame) {
    std::vector<Lab> lab(frame.pixelCount());
    for (std::size_t p = 0; p < lab.size(); ++p) lab[p] = labOf(frame.pixels[p]);
    return lab;
}

float labDistanceSquared(const Lab& a, const Lab& b) {
    const float dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    return dl * dl + da * da + db * db;
}

std::vector<std::uint8_t> labNearestEntries(std::span<const Lab> pixels, const DacPalette& palette) {
    std::vector<Lab> entries(palette.colours.size());
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = labOf(palette.shown(i));
    std::vector<std::uint8_t> nearest(pixels.size(), 0);
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        float best = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const float d = labDistanceSquared(pixels[p], entries[i]);
            if (d < best) {
                best = d;
                // The index is kept in 8 bits, so entries past 255 could not be told apart.
                nearest[p] = static_cast<std::uint8_t>(i);
            }
        }
    }
    return nearest;
}

}  // namespace lumacoil::photo
