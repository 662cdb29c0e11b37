// Frames the photo tests share: a gradient, noise, smooth ramps where bands show and a
// textured picture where SSIM decides, each 320 x 200.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/picture.hpp"
#include "photo/frame/frame.hpp"
#include "tests/photo/picture_fixtures.hpp"

namespace lumacoil::photo {

// Builds 320 x 200 frames by formula or from a seeded generator, so that a test sees the same
// pixels on every run. Frames from interleaved RGB bytes pass through frameOf, which needs at
// least three bytes for each pixel and does not check. The textured frame starts from the gradient
// one.
inline Frame frameOf(const std::vector<std::uint8_t>& rgb) {
    Frame frame;
    for (std::size_t i = 0; i < kPixelCount; ++i) frame.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return frame;
}

inline Frame gradientFrame() { return frameOf(testing::gradientRgb(320, 200)); }

inline Frame noiseFrame(std::uint32_t seed) {
    std::mt19937 random(seed);
    Frame frame;
    // Braces evaluate from left to right, which fixes the draws as red, green, blue for a given
    // seed.
    for (auto& p : frame.pixels) p = {std::uint8_t(random() & 0xFF), std::uint8_t(random() & 0xFF), std::uint8_t(random() & 0xFF)};
    return frame;
}

// Smooth gradients, where bands show, and a textured picture, where SSIM decides.
inline Frame linearRamp() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        // Runs from 0 in column 0 to exactly 1 in column 319, so red goes from 20 to 60.
        const double t = double(p % 320) / 319;
        frame.pixels[p] = {std::uint8_t(20 + 40 * t), std::uint8_t(60 + 160 * t), std::uint8_t(90 + 140 * t)};
    }
    return frame;
}

inline Frame radialGradient() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const double x = double(p % 320) - 160, y = (double(p / 320) - 100) * 1.2;
        // A corner at x = -160, y = -120 lies 200 from the centre, so the limit holds it at 1.
        const double t = std::min(1.0, std::hypot(x, y) / 190);
        frame.pixels[p] = {std::uint8_t(230 - 180 * t), std::uint8_t(200 - 120 * t), std::uint8_t(60 + 90 * t)};
    }
    return frame;
}

inline Frame texturedFrame() {
    Frame frame = gradientFrame();
    std::mt19937 random(7);
    for (Rgb& p : frame.pixels) {
        // One shift from -20 to 20 for all three channels.
        const int shift = int(random() % 41) - 20;
        const auto moved = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + shift, 0, 255)); };
        p = {moved(p.red), moved(p.green), moved(p.blue)};
    }
    return frame;
}


}  // namespace lumacoil::photo
