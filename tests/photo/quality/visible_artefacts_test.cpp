// The visible-artefact measure on small drawn frames: it must rank bands, cells and speckle as
// the eye does, and stay quiet where the eye sees nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/quality/visible_artefacts.hpp"

namespace lumacoil::photo {
namespace {

constexpr std::size_t kWidth = 64, kHeight = 40;

std::uint8_t level(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// A frame of kWidth x kHeight whose pixel (x, y) is colourAt(x, y).
Frame drawn(const std::function<Rgb(int, int)>& colourAt) {
    Frame frame = blankFrame(kWidth, kHeight);
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) frame.pixels[y * kWidth + x] = colourAt(int(x), int(y));
    }
    return frame;
}

// A smooth 2-D colour gradient: red across, green down, blue against both.
Rgb twoDGradient(int x, int y) { return {level(60 + 2 * x), level(70 + 3 * y), level(200 - x - y)}; }
// A dark grey ramp, 4 to 36 across the frame.
Rgb darkRamp(int x, int) {
    const auto v = level(4 + x / 2);
    return {v, v, v};
}

// Each channel on a coarse grid of `step` levels: the gradient falls into cells.
Rgb posterised(Rgb c, int step) {
    const auto snap = [step](std::uint8_t v) { return level(v / step * step + step / 2); };
    return {snap(c.red), snap(c.green), snap(c.blue)};
}
// The DAC's 64 levels, as the screen shows them (the top bits repeated).
Rgb onDacLevels(Rgb c) {
    const auto dac = [](std::uint8_t v) { return level(((v >> 2) << 2) | (v >> 6)); };
    return {dac(c.red), dac(c.green), dac(c.blue)};
}
// Between the two DAC levels round each channel, in a 2 x 2 ordered pattern: how a dither of
// neighbouring levels looks.
Rgb orderedOnDacLevels(Rgb c, int x, int y) {
    const int threshold = ((x & 1) * 2 + ((x ^ y) & 1)) + 0;  // 0..3 over a 2 x 2 cell
    const auto dac = [threshold](std::uint8_t v) {
        const int low = v >> 2, rest = v & 3;
        const int chosen = std::min(63, low + (rest > threshold ? 1 : 0));
        return level((chosen << 2) | (chosen >> 4));
    };
    return {dac(c.red), dac(c.green), dac(c.blue)};
}

TEST(VisibleArtefacts, RanksCellsAboveStepsAboveASmoothDither) {
    const Frame gradient = drawn(twoDGradient), ramp = drawn(darkRamp);
    const double cells = measureArtefacts(gradient, drawn([](int x, int y) { return posterised(twoDGradient(x, y), 24); })).total();
    const double steps = measureArtefacts(ramp, drawn([](int x, int y) { return onDacLevels(darkRamp(x, y)); })).total();
    const double smooth =
        measureArtefacts(gradient, drawn([](int x, int y) { return orderedOnDacLevels(twoDGradient(x, y), x, y); })).total();
    EXPECT_GT(cells, 10 * steps) << "cells in a 2-D gradient are the worst";
    EXPECT_GT(steps, 1.5 * smooth) << "the DAC's steps in dark greys show more than a fine dither";
    EXPECT_GT(steps, 1.0);
}

struct QuietCase {
    std::string name;
    Frame reference;
    Frame shown;
};

TEST(VisibleArtefacts, SeesNothingWhereTheEyeSeesNothing) {
    const Frame gradient = drawn(twoDGradient);
    const std::vector<QuietCase> cases = {
        {"identical", gradient, gradient},
        {"a shade lighter everywhere", gradient,
         drawn([](int x, int y) { Rgb c = twoDGradient(x, y); return Rgb{level(c.red + 4), level(c.green + 4), level(c.blue + 4)}; })},
        {"a slow drift", gradient,
         drawn([](int x, int y) { Rgb c = twoDGradient(x, y); return Rgb{level(c.red + x / 8), c.green, c.blue}; })},
    };
    for (const QuietCase& c : cases) {
        const VisibleArtefacts seen = measureArtefacts(c.reference, c.shown);
        EXPECT_LT(seen.banding, 0.05) << c.name;
        EXPECT_LT(seen.noise, 0.05) << c.name;
    }
}

// Speckle: error diffusion among colours far apart shows as noise on a flat picture, and the
// same error hides in a textured one.
TEST(VisibleArtefacts, SeesSpeckleOnFlatAreasMoreThanInTexture) {
    std::mt19937 random(3);
    std::vector<int> speckle(kWidth * kHeight);
    for (int& s : speckle) s = int(random() % 25) - 12;
    const auto speckled = [&](const Frame& frame) {
        Frame shown = frame;
        for (std::size_t i = 0; i < shown.pixelCount(); ++i) {
            const Rgb c = frame.pixels[i];
            shown.pixels[i] = {level(c.red + speckle[i]), level(c.green + speckle[i]), level(c.blue + speckle[i])};
        }
        return shown;
    };
    const Frame flat = drawn([](int, int) { return Rgb{120, 130, 140}; });
    const Frame textured = drawn([](int x, int y) {
        const int v = ((x / 2 + y / 2) % 2) * 60;
        return Rgb{level(90 + v), level(100 + v), level(110 + v)};
    });
    const VisibleArtefacts onFlat = measureArtefacts(flat, speckled(flat));
    const VisibleArtefacts inTexture = measureArtefacts(textured, speckled(textured));
    EXPECT_GT(onFlat.noise, 1.0);
    EXPECT_GT(onFlat.noise, 4 * inTexture.noise);
}

TEST(VisibleArtefacts, RefusesFramesOfTwoSizes) {
    const ArtefactReference reference(drawn(twoDGradient));
    EXPECT_THROW((void)reference.measure(blankFrame(kWidth, kHeight + 1)), std::invalid_argument);
}

}  // namespace
}  // namespace lumacoil::photo
