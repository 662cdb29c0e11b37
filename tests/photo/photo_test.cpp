// The picture pipeline's steps one by one: placement, DAC palette, run-aware remap, quality,
// search and the viewer program, on frames made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "codec/census.hpp"
#include "photo/dac_palette.hpp"
#include "photo/framing.hpp"
#include "photo/picture_loader.hpp"
#include "photo/picture_quality.hpp"
#include "photo/run_aware_remap.hpp"
#include "photo/setting_search.hpp"
#include "photo/viewer_program.hpp"
#include "tests/photo/picture_fixtures.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil::photo {
namespace {

Frame frameOf(const std::vector<std::uint8_t>& rgb) {
    Frame frame;
    for (std::size_t i = 0; i < kPixelCount; ++i) frame.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return frame;
}

Frame gradientFrame() { return frameOf(testing::gradientRgb(320, 200)); }

Frame noiseFrame(std::uint32_t seed) {
    std::mt19937 random(seed);
    Frame frame;
    for (auto& p : frame.pixels) p = {std::uint8_t(random() & 0xFF), std::uint8_t(random() & 0xFF), std::uint8_t(random() & 0xFF)};
    return frame;
}

struct PlacementCase {
    int width, height;
    Fit fit;
    Aspect aspect;
    Placement expected;
};

TEST(Placement, FitsContainsCoversAndStretchesForTheScreensPixelShape) {
    const PlacementCase cases[] = {
        // A square photo on a 4:3 display: 240 screen pixels across show as wide as 200 down.
        {512, 512, Fit::Contain, Aspect::Vga, {240, 200, 40, 0}},
        {512, 512, Fit::Contain, Aspect::Square, {200, 200, 60, 0}},
        {512, 512, Fit::Cover, Aspect::Vga, {320, 267, 0, -33}},
        {512, 512, Fit::Stretch, Aspect::Vga, {320, 200, 0, 0}},
        // 4:3 fills the screen exactly with VGA pixels; 16:10 does with square ones.
        {640, 480, Fit::Contain, Aspect::Vga, {320, 200, 0, 0}},
        {1600, 1000, Fit::Contain, Aspect::Square, {320, 200, 0, 0}},
        {1, 1, Fit::Contain, Aspect::Vga, {240, 200, 40, 0}},
        {10000, 1, Fit::Contain, Aspect::Vga, {320, 1, 0, 99}},
        // A sliver covering the screen: its long side held to a million pixels.
        {1, 9'000'000, Fit::Cover, Aspect::Vga, {320, 1'000'000, 0, -499'900}},
        {9'000'000, 1, Fit::Cover, Aspect::Square, {1'000'000, 200, -499'840, 0}},
    };
    for (const PlacementCase& c : cases) {
        const Placement got = placePicture(c.width, c.height, c.fit, c.aspect);
        EXPECT_EQ(got.scaledWidth, c.expected.scaledWidth) << c.width << "x" << c.height;
        EXPECT_EQ(got.scaledHeight, c.expected.scaledHeight) << c.width << "x" << c.height;
        EXPECT_EQ(got.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.expected.top) << c.width << "x" << c.height;
    }
}

// The width and height, in screen pixels, of the dark disc in a frame.
std::pair<int, int> discExtent(const Frame& frame) {
    int left = 320, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const Rgb& p = frame.pixels[static_cast<std::size_t>(y * 320 + x)];
            if (p.red + p.green + p.blue < 3 * 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {right - left + 1, bottom - top + 1};
}

TEST(Loading, ACircleStaysRoundOnAFourToThreeDisplay) {
    std::string reason;
    ASSERT_TRUE(startPictureLibrary("photo_tests", reason)) << reason;
    testing::ScratchDirectory dir;
    for (const auto& [width, height] : {std::pair{400, 400}, std::pair{900, 500}, std::pair{300, 700}}) {
        testing::writeCirclePng(dir / "circle.png", width, height, std::min(width, height) * 3 / 4);
        for (const Fit fit : {Fit::Contain, Fit::Cover}) {
            const LoadedFrame loaded = loadFrame((dir / "circle.png").string(), {fit, Aspect::Vga, {255, 255, 255}, kDefaultPixelLimit});
            ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason << " " << int(loaded.failure);
            const auto [across, down] = discExtent(loaded.frame);
            // Shown width over shown height: a screen pixel is 5/6 as wide as it is tall.
            const double roundness = across * kVgaPixelAspect / down;
            EXPECT_NEAR(roundness, 1.0, 0.02) << width << "x" << height << " " << across << "x" << down;
        }
    }
}

TEST(DacPalette, RoundsToTheNearestLevelAndMergesWhatBecomesTheSame) {
    EXPECT_EQ(nearestDacLevel(0), 0);
    EXPECT_EQ(nearestDacLevel(255), 63);
    EXPECT_EQ(nearestDacLevel(3), 1);  // 4 is nearer than 0: rounded, not truncated
    EXPECT_EQ(nearestDacLevel(130), 32);
    for (int v = 0; v < 256; ++v) {
        const int shown = widenDacValue(nearestDacLevel(static_cast<std::uint8_t>(v)));
        EXPECT_LE(std::abs(shown - v), 2) << v;
    }
    const DacPalette merged = dacPaletteOf({{200, 200, 200}, {201, 201, 201}, {10, 10, 10}}, false, {});
    EXPECT_EQ(merged.colours.size(), 2u);
}

TEST(DacPalette, EntryZeroIsTheBackgroundWithBarsAndTheDarkestWithout) {
    const std::vector<Rgb> proposed{{200, 0, 0}, {255, 255, 255}, {20, 20, 20}, {0, 0, 250}};
    EXPECT_EQ(dacPaletteOf(proposed, false, {255, 255, 255}).shown(0), (Rgb{20, 20, 20}));
    EXPECT_EQ(dacPaletteOf(proposed, true, {250, 250, 250}).shown(0), (Rgb{255, 255, 255}));
    const DacPalette fromFrame = proposePalette(gradientFrame(), 16, false, {});
    EXPECT_LE(fromFrame.colours.size(), 16u);
    for (std::size_t i = 1; i < fromFrame.colours.size(); ++i) {
        const auto& c = fromFrame.colours[i];
        const auto& zero = fromFrame.colours[0];
        EXPECT_LE(299 * zero.red + 587 * zero.green + 114 * zero.blue, 299 * c.red + 587 * c.green + 114 * c.blue);
    }
}

TEST(RunAwareRemap, WithoutToleranceIsTheNearestColour) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 32, false, {});
    const Indices indices = remapForRuns(frame, palette, {});
    const NearestColours nearest = nearestColours(frame, palette);
    // Only between equally near colours does the run decide.
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const Rgb want = frame.pixels[p];
        const Rgb got = palette.shown(indices[p]);
        const double distance = colourDistance(double(want.red) - got.red, double(want.green) - got.green,
                                               double(want.blue) - got.blue);
        ASSERT_NEAR(distance, nearest.distance[p], 1e-3) << p;
    }
}

TEST(RunAwareRemap, ToleranceTradesColourErrorForBytes) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 64, false, {});
    std::size_t previousBytes = SIZE_MAX;
    double previousSsim = 2;
    for (const double tolerance : {0.0, 4.0, 12.0}) {
        const Indices indices = remapForRuns(frame, palette, {tolerance, 0});
        const std::size_t bytes = viewerSize(indices);
        const double ssim = measureQuality(frame, shownFrame(palette, indices)).ssim;
        EXPECT_LT(bytes, previousBytes) << tolerance;
        EXPECT_LT(ssim, previousSsim) << tolerance;
        // Every pixel keeps a colour within the tolerance of its nearest one.
        const NearestColours nearest = nearestColours(frame, palette);
        for (std::size_t p = 0; p < kPixelCount; p += 97) {
            const Rgb want = frame.pixels[p];
            const Rgb got = palette.shown(indices[p]);
            const double distance = colourDistance(double(want.red) - got.red, double(want.green) - got.green,
                                                   double(want.blue) - got.blue);
            EXPECT_LE(distance, nearest.distance[p] + tolerance + 1e-3) << p;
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
    for (const double price : {10.0, 40.0, 160.0}) {
        const Indices indices = remapForRuns(frame, palette, {0, 0, price});
        const std::size_t bytes = viewerSize(indices);
        const double ssim = measureQuality(frame, shownFrame(palette, indices)).ssim;
        EXPECT_LT(bytes, previousBytes) << price;
        EXPECT_LT(ssim, previousSsim) << price;
        previousBytes = bytes;
        previousSsim = ssim;
    }
    // At the greedy remap's size, the cheapest one keeps more of the picture.
    const Indices greedy = remapForRuns(frame, palette, {4, 0, 0});
    const std::size_t greedyBytes = viewerSize(greedy);
    double price = 1;
    Indices cheapest = remapForRuns(frame, palette, {0, 0, price});
    while (viewerSize(cheapest) > greedyBytes && price < 4096) cheapest = remapForRuns(frame, palette, {0, 0, price *= 1.1});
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
    for (const RemapSettings settings : {RemapSettings{30, 0, 0}, RemapSettings{0, 0, 400}}) {
        const Indices indices = remapForRuns(frame, palette, settings, nearest);
        for (std::size_t p = 1; p < kPixelCount; ++p) {
            if (indices[p] == indices[p - 1] && indices[p] != nearest.index[p]) {
                ASSERT_TRUE(coded[indices[p]]) << p;
            }
        }
    }
}

TEST(RunAwareRemap, DitherIsRepeatableAndUsesOnlyPaletteEntries) {
    const Frame frame = gradientFrame();
    const DacPalette palette = proposePalette(frame, 8, false, {});
    const Indices first = remapForRuns(frame, palette, {2, 1});
    EXPECT_EQ(first, remapForRuns(frame, palette, {2, 1}));
    EXPECT_NE(first, remapForRuns(frame, palette, {2, 0}));
    EXPECT_LT(*std::max_element(first.begin(), first.end()), palette.colours.size());
}

TEST(PictureQuality, IsPerfectForTheSamePictureAndFallsWithNoise) {
    const Frame frame = gradientFrame();
    const PictureQuality same = measureQuality(frame, frame);
    EXPECT_DOUBLE_EQ(same.ssim, 1.0);
    EXPECT_EQ(same.psnr, 99);
    Frame shifted = frame;
    for (auto& p : shifted.pixels) p.red = static_cast<std::uint8_t>(std::min(255, p.red + 10));
    const PictureQuality off = measureQuality(frame, shifted);
    EXPECT_LT(off.ssim, 1.0);
    EXPECT_NEAR(off.psnr, 10 * std::log10(255.0 * 255.0 / (100.0 / 3)), 0.5);
    EXPECT_LT(measureQuality(frame, noiseFrame(1)).ssim, 0.1);
}

TEST(ViewerProgram, IsNeverLargerThanTheUncompressedVariant) {
    for (const std::size_t colours : {2u, 128u, 256u}) {
        std::mt19937 random(static_cast<std::uint32_t>(colours));
        Indices noise(kPixelCount);
        for (auto& index : noise) index = static_cast<std::uint8_t>(random() % colours);
        Palette palette{};
        const ViewerProgram program = viewerProgramOf(palette, noise);
        EXPECT_LE(program.bytes.size(), kUncompressedViewerSize) << colours;
        EXPECT_EQ(program.bytes.size(), viewerSize(noise)) << colours;
    }
    const ViewerProgram flat = viewerProgramOf(Palette{}, Indices(kPixelCount, 5));
    EXPECT_TRUE(flat.compressed);
    EXPECT_EQ(flat.bytes.size(), 1364u);
}

TEST(SettingSearch, MeetsTheGoalItIsGiven) {
    const Frame frame = gradientFrame();
    SearchGoal small;
    small.maxBytes = 12000;
    const SearchResult fitted = searchSettings(frame, small);
    ASSERT_TRUE(fitted.chosen.has_value());
    EXPECT_LE(fitted.tried[*fitted.chosen].bytes, 12000u);
    EXPECT_EQ(viewerSize(fitted.indices), fitted.tried[*fitted.chosen].bytes);
    for (const auto& c : fitted.tried) {
        if (c.bytes <= 12000) {
            EXPECT_LE(c.quality.ssim, fitted.tried[*fitted.chosen].quality.ssim);
        }
    }

    SearchGoal sharp;
    sharp.minSsim = 0.9;
    const SearchResult reached = searchSettings(frame, sharp);
    ASSERT_TRUE(reached.chosen.has_value());
    EXPECT_TRUE(reached.goalMet);
    EXPECT_GE(reached.tried[*reached.chosen].quality.ssim, 0.9);
    for (const auto& c : reached.tried) {
        // The smallest that reaches it, or one at most 1 % larger and sharper.
        if (c.quality.ssim >= 0.9) {
            EXPECT_GE(c.bytes * 101, reached.tried[*reached.chosen].bytes * 100);
        }
    }

    SearchGoal impossible;
    impossible.maxBytes = 100;
    EXPECT_FALSE(searchSettings(frame, impossible).chosen.has_value());
}

TEST(SettingSearch, TheDefaultGoalKeepsTo128ColoursAndPicksTheSameOnEveryRun) {
    // Up to 128 colours every colour can be run-coded, so the default tries no more; the
    // threads of the search must not change what it picks.
    const Frame frame = gradientFrame();
    const SearchResult first = searchSettings(frame, SearchGoal{});
    const SearchResult again = searchSettings(frame, SearchGoal{});
    ASSERT_TRUE(first.chosen.has_value());
    EXPECT_EQ(first.chosen, again.chosen);
    EXPECT_EQ(first.indices, again.indices);
    EXPECT_EQ(first.palette.colours, again.palette.colours);
    EXPECT_TRUE(std::all_of(first.tried.begin(), first.tried.end(),
                            [](const Candidate& c) { return c.colours <= 128; }));
    const Candidate& chosen = first.tried[*first.chosen];
    EXPECT_LE(chosen.bytes, kUncompressedViewerSize);
    EXPECT_EQ(viewerSize(first.indices), chosen.bytes);
    for (const auto& c : first.tried) {
        if (first.goalMet && c.quality.ssim >= kDefaultMinSsim) {
            EXPECT_GE(c.bytes * 101, chosen.bytes * 100);
        }
    }
}

}  // namespace
}  // namespace lumacoil::photo
