// The run-aware remaps: nearest colour, greedy, cheapest (against every mapping of small
// frames) and the method variant, on frames made here.
#include <gtest/gtest.h>
#include <vips/vips8>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <set>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/frame/framing.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/colour/colour_weights.hpp"
#include "photo/remap/least_cost_path.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/frame/scaling.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/output/viewer_program.hpp"
#include "tests/photo/picture_fixtures.hpp"
#include "tests/photo/stream_bytes.hpp"
#include "tests/support/programs.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

// How far pixel p's colour on the screen is from the frame's, as the remaps measure it.
double shownDistance(const Frame& frame, const DacPalette& palette, const Indices& indices, std::size_t p) {
    const Rgb want = frame.pixels[p];
    const Rgb got = palette.shown(indices[p]);
    return colourDistance(double(want.red) - got.red, double(want.green) - got.green, double(want.blue) - got.blue);
}

TEST(RunAwareRemap, WithoutToleranceIsTheNearestColour) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 32, false, {});
    const Indices indices = remapFrame(frame, palette, GreedyRemap{}).indices;
    const NearestColours nearest = nearestColours(frame, palette);
    // Only between equally near colours does the run decide.
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        ASSERT_NEAR(shownDistance(frame, palette, indices, p), nearest.distance[p], 1e-3) << p;
    }
}

TEST(RunAwareRemap, ToleranceTradesColourErrorForBytes) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 64, false, {});
    std::size_t previousBytes = SIZE_MAX;
    double previousSsim = 2;
    for (const double tolerance : {0.0, 4.0, 12.0}) {
        const Indices indices = remapFrame(frame, palette, GreedyRemap{.tolerance = tolerance}).indices;
        const std::size_t bytes = viewerSize(indices);
        const double ssim = measureQuality(frame, shownFrame(palette, indices)).ssim;
        EXPECT_LT(bytes, previousBytes) << tolerance;
        EXPECT_LT(ssim, previousSsim) << tolerance;
        // Every pixel keeps a colour within the tolerance of its nearest one.
        const NearestColours nearest = nearestColours(frame, palette);
        for (std::size_t p = 0; p < kPixelCount; p += 97) {
            EXPECT_LE(shownDistance(frame, palette, indices, p), nearest.distance[p] + tolerance + 1e-3) << p;
        }
        previousBytes = bytes;
        previousSsim = ssim;
    }
}

TEST(RunAwareRemap, TheCheapestRemapTradesErrorForBytesBetterThanTheGreedyOne) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 64, false, {});
    std::size_t previousBytes = SIZE_MAX;
    double previousSsim = 2;
    for (const double price : {10.0, 60.0, 240.0}) {
        const Indices indices = remapFrame(frame, palette, CheapestRemap{.bytePrice = price}).indices;
        const std::size_t bytes = viewerSize(indices);
        const double ssim = measureQuality(frame, shownFrame(palette, indices)).ssim;
        EXPECT_LT(bytes, previousBytes) << price;
        EXPECT_LT(ssim, previousSsim) << price;
        previousBytes = bytes;
        previousSsim = ssim;
    }
    // At the greedy remap's size, the cheapest one keeps more of the picture.
    const Indices greedy = remapFrame(frame, palette, GreedyRemap{.tolerance = 4}).indices;
    const std::size_t greedyBytes = viewerSize(greedy);
    double price = 1;
    Indices cheapest = remapFrame(frame, palette, CheapestRemap{.bytePrice = price}).indices;
    while (viewerSize(cheapest) > greedyBytes && price < 4096) cheapest = remapFrame(frame, palette, CheapestRemap{.bytePrice = price *= 1.1}).indices;
    EXPECT_GT(measureQuality(frame, shownFrame(palette, cheapest)).ssim,
              measureQuality(frame, shownFrame(palette, greedy)).ssim);
}

TEST(RunAwareRemap, KeepsRunsOnlyForColoursThatCanHaveAnEscapeCode) {
    // 200 colours: only 56 can be run-coded, so runs of the others would cost literals anyway.
    const Frame frame = noiseFrame(3);
    const DacPalette palette = proposePalette(frame, 200, false, {});
    ASSERT_GT(palette.colours.size(), 128u);
    const NearestColours nearest = nearestColours(frame, palette);
    const std::vector<bool> coded = runCodedColours(nearest, palette.colours.size());
    const auto codedCount = static_cast<std::size_t>(std::count(coded.begin(), coded.end(), true));
    const ColourCensus census = takeColourCensus(PixelSpan(nearest.index.data(), kPixelCount));
    EXPECT_EQ(codedCount, census.escapeCount);
    for (const RemapMethod method : {RemapMethod{GreedyRemap{.tolerance = 30}}, RemapMethod{CheapestRemap{.bytePrice = 400}}}) {
        const Indices indices = remapFrame(frame, palette, method, nearest).indices;
        for (std::size_t p = 1; p < kPixelCount; ++p) {
            if (indices[p] == indices[p - 1] && indices[p] != nearest.index[p]) {
                ASSERT_TRUE(coded[indices[p]]) << p;
            }
        }
    }
}

// The colours given escape codes are the census's: the most frequent, the lower index among
// equals, also in a frame larger than the screen, where one colour alone may cover more pixels
// than the screen has.
TEST(RunAwareRemap, RunCodesTheColoursTheCensusWouldRankFirst) {
    NearestColours nearest;
    for (std::uint8_t c = 0; c < 200; ++c) nearest.index.push_back(c);   // 200 colours used: 56 codes
    nearest.index.insert(nearest.index.end(), 70000, 150);              // the most frequent by far
    for (std::uint8_t c = 10; c < 65; ++c) nearest.index.push_back(c);  // 55 more at two pixels each
    const std::vector<bool> coded = runCodedColours(nearest, 256);
    std::vector<bool> expected(256, false);
    expected[150] = true;
    for (std::size_t c = 10; c < 65; ++c) expected[c] = true;
    EXPECT_EQ(coded, expected);
    // With 128 entries or fewer every colour has a code.
    EXPECT_EQ(runCodedColours(nearest, 128), std::vector<bool>(128, true));
}

// Greys, so that colourDistance is the plain difference: 0, 101 and 109 on the screen.
DacPalette threeGreys() { return DacPalette{.colours = {{0, 0, 0}, {25, 25, 25}, {27, 27, 27}}}; }

Frame greyRow(std::initializer_list<std::uint8_t> values) {
    Frame frame = blankFrame(values.size(), 1);
    std::size_t p = 0;
    for (const std::uint8_t v : values) frame.pixels[p++] = {v, v, v};
    return frame;
}

TEST(RunAwareRemap, GreedyStartsARunWithTheAllowedColourThatReachesFurthest) {
    // 106 is nearest to 109, but 101 is allowed too (5 <= 3 + 2.5) and covers three pixels,
    // the shortest run that saves a byte; 109 covers one.
    const Frame frame = greyRow({106, 101, 101, 0});
    const DacPalette palette = threeGreys();
    EXPECT_EQ(remapFrame(frame, palette, GreedyRemap{.tolerance = 2.5}).indices, (Indices{1, 1, 1, 0}));
    EXPECT_EQ(remapFrame(frame, palette, GreedyRemap{}).indices, (Indices{2, 1, 1, 0}));
}

// The squared colour error of a mapping, summed over its pixels, as the remaps weigh it.
double colourError(const Frame& frame, const DacPalette& palette, const Indices& indices) {
    double error = 0;
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const Rgb a = frame.pixels[p];
        const Rgb b = palette.shown(indices[p]);
        const double d = colourDistance(double(a.red) - b.red, double(a.green) - b.green, double(a.blue) - b.blue);
        error += d * d;
    }
    return error;
}

// The colour error + price x bytes of a mapping, the bytes the viewer's.
double remapCost(const Frame& frame, const DacPalette& palette, const Indices& indices, double price) {
    return colourError(frame, palette, indices) + price * double(viewerSize(indices));
}

TEST(RunAwareRemap, CheapestPaysALongRunTwoBytesEvery253Pixels) {
    // Pixels of 101 and 109 in turn: as they are, every pixel a literal; all 101, runs of 253
    // at 2 bytes each for an error of 64 a pixel on half of them. At 33 an error level a byte
    // the runs are cheaper (32 < 33 x (1 - 2 / 253)); priced higher, as if a run came more
    // often, they would not be.
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) frame.pixels[p] = p % 2 == 0 ? Rgb{101, 101, 101} : Rgb{109, 109, 109};
    const DacPalette palette{.colours = {{25, 25, 25}, {27, 27, 27}}};
    Indices turns(kPixelCount);
    for (std::size_t p = 0; p < kPixelCount; ++p) turns[p] = static_cast<std::uint8_t>(p % 2);
    for (const double price : {20.0, 33.0, 60.0}) {
        const Indices cheapest = remapFrame(frame, palette, CheapestRemap{.bytePrice = price}).indices;
        const double cost = remapCost(frame, palette, cheapest, price);
        EXPECT_LE(cost, remapCost(frame, palette, turns, price)) << price;
        EXPECT_LE(cost, remapCost(frame, palette, Indices(kPixelCount, 0), price)) << price;
    }
}

// Where the frame has texture SSIM forgives error and where it is flat it does not; the
// SSIM-aware remap spends its runs accordingly, so at the same bytes it keeps more of the
// picture's SSIM than the cheapest remap of plain colour error, and the guard keeps its colours
// near (PSNR within 1.5 dB).
TEST(RunAwareRemap, TheSsimAwareRemapKeepsMoreSsimForTheBytes) {
    Frame frame = gradientFrame();
    std::mt19937 random(11);
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        if (p % 320 < 160) continue;  // the right half textured, the left half smooth
        const int shift = int(random() % 61) - 30;
        Rgb& c = frame.pixels[p];
        c = {std::uint8_t(std::clamp(c.red + shift, 0, 255)), std::uint8_t(std::clamp(c.green + shift, 0, 255)),
             std::uint8_t(std::clamp(c.blue + shift, 0, 255))};
    }
    const DacPalette palette = proposePalette(frame, 64, false, {});
    const NearestColours nearest = nearestColours(frame, palette);
    const Remapped aware = remapFrame(frame, palette, SsimAwareRemap{.bytePrice = 40}, nearest);
    const std::size_t awareBytes = viewerSize(aware.indices);
    // The lowest price (within a few percent) at which the cheapest remap is no larger.
    double low = 1, high = 4096;
    for (int halving = 0; halving < 12; ++halving) {
        const double middle = std::sqrt(low * high);
        const Indices tried = remapFrame(frame, palette, CheapestRemap{.bytePrice = middle}, nearest).indices;
        (viewerSize(tried) <= awareBytes ? high : low) = middle;
    }
    const Indices plain = remapFrame(frame, palette, CheapestRemap{.bytePrice = high}, nearest).indices;
    ASSERT_LE(viewerSize(plain), awareBytes);
    const PictureQuality awareQuality = measureQuality(frame, shownFrame(aware.palette, aware.indices));
    const PictureQuality plainQuality = measureQuality(frame, shownFrame(palette, plain));
    EXPECT_GT(awareQuality.ssim, plainQuality.ssim);
    EXPECT_GT(awareQuality.psnr, plainQuality.psnr - 1.5);
    const Remapped again = remapFrame(frame, palette, SsimAwareRemap{.bytePrice = 40}, nearest);
    EXPECT_EQ(aware.indices, again.indices);
    EXPECT_EQ(aware.palette.colours, again.palette.colours);
}

// The colour error + price x the encoder's bytes, which the cheapest remap minimises.
double streamCost(const Frame& frame, const DacPalette& palette, const Indices& indices, double price) {
    return colourError(frame, palette, indices) + price * double(testing::streamBytes(indices));
}

// Against every mapping of small frames: runs of 2 with the literal after them, runs of 3k+1
// and 3k+2, and the picture's last three pixels, where no run starts, are all in them.
TEST(RunAwareRemap, TheCheapestRemapIsTheCheapestOfEveryMapping) {
    std::mt19937 random(16);
    const DacPalette palette{.colours = {{10, 20, 30}, {12, 22, 30}, {40, 40, 10}}};
    for (std::size_t pixels = 1; pixels <= 6; ++pixels) {
        for (int frameNumber = 0; frameNumber < 40; ++frameNumber) {
            Frame frame = blankFrame(pixels, 1);
            for (Rgb& p : frame.pixels) {
                // Near one of the colours, or between them, so that every price has a choice.
                const Rgb base = palette.shown(random() % 3);
                const auto jitter = [&](std::uint8_t v) {
                    return static_cast<std::uint8_t>(std::clamp(int(v) + int(random() % 17) - 8, 0, 255));
                };
                p = {jitter(base.red), jitter(base.green), jitter(base.blue)};
            }
            for (const double price : {1.0, 8.0, 30.0, 100.0, 400.0}) {
                double least = 1e300;
                Indices mapping(pixels, 0);
                for (std::size_t m = 0, total = std::size_t(std::pow(3, double(pixels))); m < total; ++m) {
                    for (std::size_t p = 0, rest = m; p < pixels; ++p, rest /= 3) mapping[p] = std::uint8_t(rest % 3);
                    least = std::min(least, streamCost(frame, palette, mapping, price));
                }
                const Indices remapped = remapFrame(frame, palette, CheapestRemap{.bytePrice = price}).indices;
                ASSERT_EQ(remapped.size(), pixels);
                ASSERT_NEAR(streamCost(frame, palette, remapped, price), least, 1e-6 * least)
                    << pixels << " pixels, frame " << frameNumber << ", price " << price;
            }
        }
    }
}

// Targets whose weights are 0 make every colour as near as any other at every pixel: the
// colours weighed are still bounded, and the remap ends with a valid mapping (it once halved the
// band of candidates without end).
TEST(RunAwareRemap, ColoursAllAsNearStillGiveAMapping) {
    DacPalette palette;
    for (int i = 0; i < 200; ++i) palette.colours.push_back({std::uint8_t(i % 64), std::uint8_t(i / 64 * 20), 7});
    const std::vector<PixelTarget> targets(kPixelCount, PixelTarget{.red = 90, .green = 40, .blue = 200});
    const std::vector<bool> runCoded(palette.colours.size(), false);
    for (const double price : {0.0, 10.0}) {
        const Indices indices = cheapestTargetRemap(palette, targets, runCoded, price);
        ASSERT_EQ(indices.size(), kPixelCount);
        EXPECT_LT(*std::max_element(indices.begin(), indices.end()), palette.colours.size()) << price;
    }
    // Nor does a target that is not a number leave a pixel without a colour.
    std::vector<PixelTarget> broken(64, PixelTarget{.red = 90, .green = 40, .blue = 200, .redWeight = 1,
                                                    .greenWeight = 1, .blueWeight = 1});
    broken[63].red = std::numeric_limits<float>::quiet_NaN();
    const Indices mapped = cheapestTargetRemap(palette, broken, std::vector<bool>(palette.colours.size(), true), 10);
    ASSERT_EQ(mapped.size(), broken.size());
    EXPECT_LT(*std::max_element(mapped.begin(), mapped.end()), palette.colours.size());
}

TEST(RunAwareRemap, DitherIsRepeatableAndUsesOnlyPaletteEntries) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 8, false, {});
    const Indices first = remapFrame(frame, palette, GreedyRemap{.tolerance = 2, .dither = 1}).indices;
    EXPECT_EQ(first, remapFrame(frame, palette, GreedyRemap{.tolerance = 2, .dither = 1}).indices);
    EXPECT_NE(first, remapFrame(frame, palette, GreedyRemap{.tolerance = 2}).indices);
    EXPECT_LT(*std::max_element(first.begin(), first.end()), palette.colours.size());
}

}  // namespace
}  // namespace lumacoil::photo
