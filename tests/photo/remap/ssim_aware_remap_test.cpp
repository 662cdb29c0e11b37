// The SSIM-aware remap on small frames made here: it buys SSIM for the bytes, keeps its
// palette one the DAC can show, and its colour guard keeps a small saturated feature's hue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "photo/palette/dac_palette.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/remap/ssim_aware_remap.hpp"
#include "tests/photo/stream_bytes.hpp"

namespace lumacoil::photo {
namespace {

std::uint8_t level(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A photo in small: a sky-like ramp with faint grain above, a textured ground below, and a
// dark shape with hard edges across both.
Frame photoLikeFrame(std::size_t width, std::size_t height) {
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0, 2), texture(0, 18);
    Frame frame = blankFrame(width, height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            Rgb& p = frame.pixels[y * width + x];
            if (y < height / 2) {
                const double t = double(x + y) / double(width + height / 2);
                p = {level(90 + 60 * t + grain(random)), level(140 + 50 * t + grain(random)),
                     level(200 + 30 * t + grain(random))};
            } else {
                const double shade = 20 * std::sin(double(x) / 3) * std::cos(double(y) / 4);
                p = {level(120 + shade + texture(random)), level(100 + shade + texture(random)),
                     level(60 + shade + texture(random))};
            }
            const double dx = double(x) - double(width) * 0.6, dy = double(y) - double(height) * 0.5;
            if (dx * dx / 64 + dy * dy / 36 < 1) p = {level(30 + grain(random)), level(30 + grain(random)), level(40)};
        }
    }
    return frame;
}

// The file's bytes less its fixed parts: the escape table's two a colour and the stream's.
std::size_t variableBytes(const Indices& indices) {
    const std::set<std::uint8_t> used(indices.begin(), indices.end());
    return 2 * used.size() + testing::streamBytes(indices);
}

struct Made {
    std::size_t bytes;
    double ssim;
};

Made made(const Frame& frame, const Remapped& remapped) {
    return {variableBytes(remapped.indices),
            measureQuality(frame, shownFrame(remapped.palette, remapped.indices, frame.width, frame.height)).ssim};
}

// The sharpest SSIM-aware file of at most `bytes`, its price found by bisection.
Made sharpestWithin(const Frame& frame, const DacPalette& palette, const NearestColours& nearest,
                    std::size_t bytes) {
    double low = 0.25, high = 4000;
    Made best{0, 0};
    for (int step = 0; step < 16; ++step) {
        const double price = std::sqrt(low * high);
        const Made m = made(frame, ssimAwareRemap(frame, palette, SsimAwareRemap{.bytePrice = price}, nearest));
        if (m.bytes <= bytes) {
            high = price;
            best = m.ssim > best.ssim ? m : best;
        } else {
            low = price;
        }
    }
    return best;
}

TEST(SsimAwareRemap, GivesAHigherSsimThanTheCheapestRemapForTheSameBytes) {
    const Frame frame = photoLikeFrame(96, 64);
    const DacPalette palette = proposePalette(frame, 48, false, {});
    const NearestColours nearest = nearestColours(frame, palette);
    for (const double price : {5.0, 30.0, 120.0}) {
        const Made cheapest = made(frame, remapFrame(frame, palette, CheapestRemap{.bytePrice = price}, nearest));
        const Made aware = sharpestWithin(frame, palette, nearest, cheapest.bytes);
        EXPECT_GT(aware.ssim, cheapest.ssim + 0.002) << "price " << price << ", " << cheapest.bytes << " bytes";
    }
}

TEST(SsimAwareRemap, ItsRoundsNeverLoseMuchSsimAtOnePrice) {
    // Each round trades SSIM against bytes by the same price, so the SSIM of a round may fall a
    // little where it saves bytes, but never far below the cheapest remap it starts from.
    const Frame frame = photoLikeFrame(64, 48);
    const DacPalette palette = proposePalette(frame, 24, false, {});
    const NearestColours nearest = nearestColours(frame, palette);
    for (const double price : {0.0, 10.0, 60.0}) {
        const Made start = made(frame, ssimAwareRemap(frame, palette, SsimAwareRemap{.bytePrice = price, .rounds = 0},
                                                      nearest));
        const Made cheapest = made(frame, remapFrame(frame, palette, CheapestRemap{.bytePrice = price}, nearest));
        EXPECT_EQ(start.bytes, cheapest.bytes) << price;
        EXPECT_EQ(start.ssim, cheapest.ssim) << price;
        for (const int rounds : {1, 3, 6}) {
            const Made m = made(frame, ssimAwareRemap(frame, palette, SsimAwareRemap{.bytePrice = price, .rounds = rounds},
                                                      nearest));
            EXPECT_GT(m.ssim, cheapest.ssim - 0.01) << "price " << price << ", " << rounds << " rounds";
        }
    }
}

TEST(SsimAwareRemap, PricesWithOneLeadPriceShareTheRoundsBeforeTheLast) {
    // The search makes a lead once for all the prices of a sweep: a try's result from the lead
    // made at another price must be its own, and a lead must not follow the price it is made at.
    const Frame frame = photoLikeFrame(64, 48);
    const DacPalette palette = proposePalette(frame, 24, false, {});
    const NearestColours nearest = nearestColours(frame, palette);
    for (const bool colourFirst : {false, true}) {
        const SsimAwareRemap madeAt{.bytePrice = 90, .rounds = 3, .colourFirst = colourFirst, .leadPrice = 20};
        const SsimAwareLead lead = ssimAwareLead(frame, palette, madeAt, nearest);
        for (const double price : {5.0, 20.0, 60.0}) {
            SsimAwareRemap method = madeAt;
            method.bytePrice = price;
            const Remapped shared = ssimAwareRemap(frame, palette, method, nearest, lead);
            const Remapped own = ssimAwareRemap(frame, palette, method, nearest);
            EXPECT_EQ(shared.indices, own.indices) << price << (colourFirst ? ", colour first" : "");
            EXPECT_EQ(shared.palette.colours, own.palette.colours) << price;
        }
    }
    // Without a lead price the rounds are at the try's own: another price leads elsewhere.
    const SsimAwareRemap cheap{.bytePrice = 5, .rounds = 3}, dear{.bytePrice = 200, .rounds = 3};
    EXPECT_NE(ssimAwareLead(frame, palette, cheap, nearest).indices, ssimAwareLead(frame, palette, dear, nearest).indices);
}

TEST(SsimAwareRemap, KeepsAPaletteTheDacShowsOnFramesOfAnySize) {
    struct Case {
        std::size_t width, height;
        double price;
    };
    for (const Case c : {Case{1, 1, 10}, Case{3, 2, 0}, Case{1, 50, 40}, Case{7, 7, 20}, Case{40, 9, 200}}) {
        for (const bool colourFirst : {false, true}) {
            const Frame frame = photoLikeFrame(c.width, c.height);
            const DacPalette palette = proposePalette(frame, 16, true, {200, 10, 10});
            const SsimAwareRemap method{.bytePrice = c.price, .rounds = 4, .colourFirst = colourFirst};
            const Remapped remapped = remapFrame(frame, palette, method);
            const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                      (colourFirst ? ", colour first" : "");
            ASSERT_EQ(remapped.indices.size(), frame.pixelCount()) << where;
            ASSERT_EQ(remapped.palette.colours.size(), palette.colours.size()) << where;
            // Entry 0 is the border's colour, the background here, and stays.
            EXPECT_EQ(remapped.palette.colours[0], palette.colours[0]) << where;
            std::set<std::uint32_t> distinct;
            for (const DacColour& colour : remapped.palette.colours) {
                EXPECT_LT(std::max({colour.red, colour.green, colour.blue}), 64) << where;
                distinct.insert(std::uint32_t(colour.red) << 16 | std::uint32_t(colour.green) << 8 | colour.blue);
            }
            EXPECT_EQ(distinct.size(), remapped.palette.colours.size()) << where << ": two entries alike";
            for (const std::uint8_t index : remapped.indices) ASSERT_LT(index, palette.colours.size()) << where;
            // The same frame and settings give the same result.
            const Remapped again = remapFrame(frame, palette, method);
            EXPECT_EQ(again.indices, remapped.indices) << where;
            EXPECT_EQ(again.palette.colours, remapped.palette.colours) << where;
        }
    }
}

// Green eyes in a grey-brown furry face: small and saturated, where SSIM weighs the colour of
// a window's mean least. The palette has the face's browns and one green.
TEST(SsimAwareRemap, TheColourGuardKeepsASmallSaturatedFeaturesHue) {
    std::mt19937 random(11);
    std::normal_distribution<double> fur(0, 10);
    Frame frame = blankFrame(64, 40);
    std::vector<std::size_t> eyes;
    for (std::size_t y = 0; y < frame.height; ++y) {
        for (std::size_t x = 0; x < frame.width; ++x) {
            const double f = fur(random);
            Rgb p{level(128 + f), level(112 + f), level(92 + f)};
            const bool eye = y >= 18 && y < 21 && ((x >= 20 && x < 23) || (x >= 40 && x < 43));
            if (eye) {
                p = {90, 160, 60};
                eyes.push_back(y * frame.width + x);
            }
            frame.pixels[y * frame.width + x] = p;
        }
    }
    const DacPalette palette{.colours = {{20, 17, 13}, {28, 24, 20}, {32, 28, 23}, {36, 32, 27}, {22, 40, 15}}};
    const auto greenOfEyes = [&](const Remapped& r) {
        double green = 0;
        for (const std::size_t p : eyes) {
            const Rgb c = r.palette.shown(r.indices[p]);
            green += double(c.green) - (double(c.red) + c.blue) / 2;
        }
        return green / double(eyes.size());
    };
    const double asIs = greenOfEyes(remapFrame(frame, palette, CheapestRemap{}));
    ASSERT_GT(asIs, 80);
    // At a price where runs through the face are worth much, without the guard the eyes go
    // brown (the fixture shows it); with it they stay green.
    const SsimAwareRemap unguarded{.bytePrice = 200, .rounds = 4, .colourGuard = 0};
    const SsimAwareRemap guarded{.bytePrice = 200, .rounds = 4, .colourGuard = 0.3};
    EXPECT_LT(greenOfEyes(remapFrame(frame, palette, unguarded)), asIs / 2) << "the fixture no longer shows the fault";
    EXPECT_GT(greenOfEyes(remapFrame(frame, palette, guarded)), asIs * 0.8);
    // Colour first, as under a tight budget, with its smaller guard aimed at the entry nearest in
    // CIELAB: the eyes' green is the colour the eye sees there, and stays too.
    const SsimAwareRemap colourFirst{.bytePrice = 200, .rounds = 4, .colourGuard = 0.1, .colourFirst = true};
    EXPECT_GT(greenOfEyes(remapFrame(frame, palette, colourFirst)), asIs * 0.8);
}

}  // namespace
}  // namespace lumacoil::photo
