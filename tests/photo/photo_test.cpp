// The picture pipeline's steps one by one: placement, DAC palette, run-aware remap, quality,
// search and the viewer program, on frames made here.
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
#include "photo/dac_palette.hpp"
#include "photo/framing.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/picture_quality.hpp"
#include "photo/run_aware_remap.hpp"
#include "photo/scaling.hpp"
#include "photo/setting_search.hpp"
#include "photo/viewer_program.hpp"
#include "tests/photo/picture_fixtures.hpp"
#include "tests/photo/stream_bytes.hpp"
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

// The loader reads a descriptor its caller opened, as imgcom opens each picture.
LoadedFrame loadFile(const std::filesystem::path& path, const FrameSettings& settings) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ADD_FAILURE() << "cannot open " << path;
    LoadedFrame loaded = loadFrame(fd, settings);
    ::close(fd);
    return loaded;
}

TEST(Loading, ACircleStaysRoundOnAFourToThreeDisplay) {
    std::string reason;
    ASSERT_TRUE(startPictureLibrary("photo_tests", reason)) << reason;
    testing::ScratchDirectory dir;
    for (const auto& [width, height] : {std::pair{400, 400}, std::pair{900, 500}, std::pair{300, 700}}) {
        testing::writeCirclePng(dir / "circle.png", width, height, std::min(width, height) * 3 / 4);
        for (const Fit fit : {Fit::Contain, Fit::Cover}) {
            const LoadedFrame loaded = loadFile(dir / "circle.png", {fit, Aspect::Vga, {255, 255, 255}, kDefaultPixelLimit});
            ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason << " " << int(loaded.failure);
            const auto [across, down] = discExtent(loaded.frame);
            // Shown width over shown height: a screen pixel is 5/6 as wide as it is tall.
            const double roundness = across * kVgaPixelAspect / down;
            EXPECT_NEAR(roundness, 1.0, 0.02) << width << "x" << height << " " << across << "x" << down;
        }
    }
}

// A 16 x 16 sprite of 12 colours, each pixel its own (x * 7 + y * 5) % 12.
std::vector<std::uint8_t> spriteRgb() {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int colour = (x * 7 + y * 5) % 12;
            for (const int value : {colour * 20, 255 - colour * 20, colour % 3 * 100}) rgb.push_back(std::uint8_t(value));
        }
    }
    return rgb;
}

struct SpriteCase {
    Aspect aspect;
    Fit fit;
    ScaleFilter filter;
    BlockSize blocks;  // 0 x 0: not drawn in blocks
};

TEST(Loading, PixelArtBecomesExactBlocksInTheAspectsRatio) {
    std::string reason;
    ASSERT_TRUE(startPictureLibrary("photo_tests", reason)) << reason;
    testing::ScratchDirectory dir;
    const std::vector<std::uint8_t> sprite = spriteRgb();
    testing::writeRgbPng(dir / "sprite.png", 16, 16, sprite);
    const SpriteCase cases[] = {
        // The largest 6:5 blocks that fit: 16 x 12 = 192 across, 16 x 10 = 160 down.
        {Aspect::Vga, Fit::Contain, ScaleFilter::Auto, {12, 10}},
        {Aspect::Square, Fit::Contain, ScaleFilter::Auto, {12, 12}},
        // Covering the screen: the smallest blocks that leave no bar, the rest cut.
        {Aspect::Vga, Fit::Cover, ScaleFilter::Auto, {24, 20}},
        {Aspect::Vga, Fit::Contain, ScaleFilter::Nearest, {12, 10}},
        {Aspect::Vga, Fit::Contain, ScaleFilter::Lanczos, {0, 0}},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.aspect) << " " << int(c.fit) << " " << int(c.filter));
        const LoadedFrame loaded = loadFile(dir / "sprite.png", {c.fit, c.aspect, {0, 0, 0}, kDefaultPixelLimit, c.filter});
        ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason;
        if (c.blocks.across == 0) {
            EXPECT_EQ(loaded.placement.scaledHeight, 200) << "Lanczos fills the height";
            continue;
        }
        const Placement& p = loaded.placement;
        EXPECT_EQ(p.scaledWidth, 16 * c.blocks.across);
        EXPECT_EQ(p.scaledHeight, 16 * c.blocks.down);
        EXPECT_EQ(p.left, (320 - p.scaledWidth) / 2);
        EXPECT_EQ(p.top, (200 - p.scaledHeight) / 2);
        int wrong = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int sx = x - p.left;
                const int sy = y - p.top;
                const bool inside = sx >= 0 && sy >= 0 && sx < p.scaledWidth && sy < p.scaledHeight;
                const std::size_t at = 3 * std::size_t((sy / c.blocks.down) * 16 + sx / c.blocks.across);
                const Rgb expected = inside ? Rgb{sprite[at], sprite[at + 1], sprite[at + 2]} : Rgb{0, 0, 0};
                wrong += loaded.frame.pixels[std::size_t(y) * 320 + std::size_t(x)] != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Loading, ACoveredSliverIsScaledOnlyWhereItShows) {
    // 1 x 100,000 covering the screen is placed a million pixels tall: only the middle 320 x
    // 200 of it is computed, from the rows under it, the top half red and the bottom blue.
    testing::ScratchDirectory dir;
    constexpr int kTall = 100'000;
    std::vector<std::uint8_t> rgb(3 * kTall, 0);
    for (int y = 0; y < kTall; ++y) rgb[3 * static_cast<std::size_t>(y) + (y < kTall / 2 ? 0 : 2)] = 255;
    testing::writeRgbPng(dir / "sliver.png", 1, kTall, rgb);
    FrameSettings settings;
    settings.fit = Fit::Cover;
    const LoadedFrame loaded = loadFile(dir / "sliver.png", settings);
    ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason;
    EXPECT_GT(loaded.placement.scaledHeight, 100'000);
    EXPECT_EQ(loaded.frame.pixels[10 * 320 + 5], (Rgb{255, 0, 0}));
    EXPECT_EQ(loaded.frame.pixels[190 * 320 + 300], (Rgb{0, 0, 255}));
}

TEST(Loading, AnEnlargedPictureStaysCentred) {
    std::string reason;
    ASSERT_TRUE(startPictureLibrary("photo_tests", reason)) << reason;
    testing::ScratchDirectory dir;
    // A black cross one pixel wide through column 128 and row 80 of 256 x 160, on white; grey
    // corners make it more than pixel art, so it is enlarged smoothly, 1.25 times each way.
    std::vector<std::uint8_t> rgb(256 * 160 * 3, 255);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::size_t at = 3 * std::size_t(y * 256 + x);
            if (x == 128 || y == 80) rgb[at] = rgb[at + 1] = rgb[at + 2] = 0;
            if (x < 20 && y < 20) rgb[at] = rgb[at + 1] = rgb[at + 2] = std::uint8_t(100 + x * 20 + y);
        }
    }
    testing::writeRgbPng(dir / "cross.png", 256, 160, rgb);
    const LoadedFrame loaded = loadFile(dir / "cross.png", {Fit::Contain, Aspect::Square, {255, 255, 255}, kDefaultPixelLimit});
    ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason;
    // The darkness-weighted centre of a row across the vertical line, and of a column across
    // the horizontal one: a pixel's centre c goes to (c + 0.5) * 1.25 - 0.5. The kernel's
    // overshoot, clipped at white, moves it by a few hundredths (Pillow: 160.17); a grid shifted
    // by half a source pixel would put it near 160.6.
    const auto darkness = [&](int x, int y) { return 255.0 - loaded.frame.pixels[std::size_t(y) * 320 + std::size_t(x)].red; };
    double sum = 0, weighted = 0;
    for (int x = 150; x < 171; ++x) {
        sum += darkness(x, 150);
        weighted += x * darkness(x, 150);
    }
    EXPECT_NEAR(weighted / sum, 160.125, 0.1);
    sum = weighted = 0;
    for (int y = 90; y < 111; ++y) {
        sum += darkness(250, y);
        weighted += y * darkness(250, y);
    }
    EXPECT_NEAR(weighted / sum, 100.125, 0.1);
}

TEST(Decoders, LetSmallInterlacedAndProgressivePicturesThrough) {
    testing::ScratchDirectory dir;
    testing::startVipsForTests();
    const std::vector<std::uint8_t> rgb = testing::gradientRgb(64, 48);
    const vips::VImage picture = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(rgb.data()), rgb.size(), 64, 48,
                                                               3, VIPS_FORMAT_UCHAR);
    picture.pngsave((dir / "i.png").c_str(), vips::VImage::option()->set("interlace", true));
    picture.jpegsave((dir / "p.jpg").c_str(), vips::VImage::option()->set("interlace", true));
    for (const char* name : {"i.png", "p.jpg"}) {
        const LoadedFrame loaded = loadFile(dir / name, {});
        EXPECT_EQ(loaded.failure, LoadFailure::None) << name << ": " << loaded.reason;
    }
}

TEST(Decoders, ReadTiledClassicAndBigTiffs) {
    testing::ScratchDirectory dir;
    testing::startVipsForTests();
    const std::vector<std::uint8_t> rgb = testing::gradientRgb(64, 48);
    const vips::VImage picture = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(rgb.data()), rgb.size(), 64, 48,
                                                               3, VIPS_FORMAT_UCHAR);
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "BigTIFF" : "TIFF");
        const std::string name = (dir / (big ? "big.tif" : "classic.tif")).string();
        picture.tiffsave(name.c_str(), vips::VImage::option()
                                           ->set("bigtiff", big)
                                           ->set("tile", true)
                                           ->set("tile_width", 16)
                                           ->set("tile_height", 32));
        const LoadedFrame loaded = loadFile(name, {});
        ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason;
        EXPECT_EQ(loaded.sourceWidth, 64);
        EXPECT_EQ(loaded.sourceHeight, 48);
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
    const Indices indices = remapFrame(frame, palette, GreedyRemap{}).indices;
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
        const Indices indices = remapFrame(frame, palette, GreedyRemap{.tolerance = tolerance}).indices;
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

// SSIM as scikit-image computes it, on a frame small enough to work out there: the value below
// is what python3-skimage 0.19.3 printed for the same two frames, with
//   python3 -c 'import numpy as np; from skimage.metrics import structural_similarity as s
//   w, h = 16, 10; a = np.zeros((h, w, 3), np.uint8); b = a.copy()
//   for y in range(h):
//     for x in range(w):
//       r = [(x*29 + y*13) % 256, (x*x*3 + y*41) % 256, (x*y*7 + 60) % 256]
//       for c in range(3): a[y, x, c] = r[c]; b[y, x, c] = min(255, max(0, r[c] + (x*5 + y*3 + c*7) % 81 - 40))
//   print(repr(s(a, b, channel_axis=2, data_range=255)))'
// (with population covariance instead it prints 0.960580274291528).
TEST(PictureQuality, SsimIsScikitImagesStructuralSimilarity) {
    Frame reference = blankFrame(16, 10);
    Frame shown = blankFrame(16, 10);
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            const std::size_t r[3] = {(x * 29 + y * 13) % 256, (x * x * 3 + y * 41) % 256, (x * y * 7 + 60) % 256};
            std::uint8_t noisy[3];
            for (std::size_t c = 0; c < 3; ++c) {
                const long value = long(r[c]) + long((x * 5 + y * 3 + c * 7) % 81) - 40;
                noisy[c] = static_cast<std::uint8_t>(std::clamp(value, 0L, 255L));
            }
            reference.pixels[y * 16 + x] = {std::uint8_t(r[0]), std::uint8_t(r[1]), std::uint8_t(r[2])};
            shown.pixels[y * 16 + x] = {noisy[0], noisy[1], noisy[2]};
        }
    }
    EXPECT_NEAR(measureQuality(reference, shown).ssim, 0.9605759197590166, 1e-12);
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

TEST(ViewerProgram, RefusesAFrameThatIsNotTheScreen) {
    // A frame of any size can be remapped and scored, but only the screen's makes a file.
    for (const std::size_t count : {std::size_t{0}, std::size_t{6}, kPixelCount - 1, kPixelCount + 1}) {
        const Indices indices(count, 1);
        EXPECT_EQ(compressedViewerSize(indices), std::numeric_limits<std::size_t>::max()) << count;
        EXPECT_THROW((void)viewerProgramOf(Palette{}, indices), std::invalid_argument) << count;
        EXPECT_THROW((void)rawImageOf(Palette{}, indices), std::invalid_argument) << count;
        EXPECT_THROW((void)dibcomBmpOf(Palette{}, indices), std::invalid_argument) << count;
    }
}

TEST(SettingSearch, MeetsTheGoalItIsGiven) {
    const Frame frame = gradientFrame();
    SearchGoal small;
    small.maxColours = 32;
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
    sharp.maxColours = 32;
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

    // Nothing fits: every setting of the grid and of the fallback is tried (a few colours are
    // enough to show it; the fallback goes down to 2 whatever the most).
    SearchGoal impossible;
    impossible.maxColours = 8;
    impossible.maxBytes = 100;
    EXPECT_FALSE(searchSettings(frame, impossible).chosen.has_value());
}

// Smooth gradients, where bands show, and a textured picture, where SSIM decides.
Frame linearRamp() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const double t = double(p % 320) / 319;
        frame.pixels[p] = {std::uint8_t(20 + 40 * t), std::uint8_t(60 + 160 * t), std::uint8_t(90 + 140 * t)};
    }
    return frame;
}

Frame radialGradient() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const double x = double(p % 320) - 160, y = (double(p / 320) - 100) * 1.2;
        const double t = std::min(1.0, std::hypot(x, y) / 190);
        frame.pixels[p] = {std::uint8_t(230 - 180 * t), std::uint8_t(200 - 120 * t), std::uint8_t(60 + 90 * t)};
    }
    return frame;
}

Frame texturedFrame() {
    Frame frame = gradientFrame();
    std::mt19937 random(7);
    for (Rgb& p : frame.pixels) {
        const int shift = int(random() % 41) - 20;
        const auto moved = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v + shift, 0, 255)); };
        p = {moved(p.red), moved(p.green), moved(p.blue)};
    }
    return frame;
}

// The relative goal with at most 64 colours (the best is still made at 256, as a try of its
// own), and once with the default's every count.
TEST(SettingSearch, TheDefaultIsTheSmallestFileThatLooksAsGoodAsThePicturesBest) {
    const std::pair<Frame, SearchGoal> cases[] = {
        {linearRamp(), SearchGoal{.maxColours = 64}},
        {radialGradient(), SearchGoal{.maxColours = 64}},
        {texturedFrame(), SearchGoal{.maxColours = 64}},
        {linearRamp(), SearchGoal{}},
    };
    for (const auto& [frame, goal] : cases) {
        const SearchResult result = searchSettings(frame, goal);
        ASSERT_TRUE(result.chosen.has_value());
        ASSERT_TRUE(result.best.has_value());
        const Candidate& chosen = result.tried[*result.chosen];
        if (!result.goalMet) {
            // Too few colours to come near the best: the sharpest of what was tried.
            EXPECT_LT(goal.maxColours, 256);
            for (const Candidate& c : result.tried) EXPECT_LE(c.quality.ssim, chosen.quality.ssim);
            continue;
        }
        // The best, the 256-colour remap at price 0, is a candidate when 256 colours are allowed.
        EXPECT_EQ(std::any_of(result.tried.begin(), result.tried.end(),
                              [&](const Candidate& c) { return c.colours == 256 && c.quality.ssim == result.best->ssim; }),
                  goal.maxColours == 256);
        EXPECT_TRUE(std::all_of(result.tried.begin(), result.tried.end(),
                                [&](const Candidate& c) { return c.colours <= goal.maxColours; }));
        const double minSsim = result.best->ssim - kDefaultQualityLoss;
        const double maxBanding = std::max(kVisibleBanding, result.best->banding + kBandingMargin);
        EXPECT_GE(chosen.quality.ssim, minSsim);
        EXPECT_LE(chosen.quality.banding, maxBanding);
        EXPECT_EQ(viewerSize(result.indices), chosen.bytes);
        for (const Candidate& c : result.tried) {
            if (c.quality.ssim >= minSsim && c.quality.banding <= maxBanding) {
                EXPECT_GE(c.bytes * 101, chosen.bytes * 100);
            }
        }
    }
}

// The best the relative goal measures against is what the docs say it is: the sharpest file
// of --colours 256 --min-ssim 1.
TEST(SettingSearch, TheBestIsWhatTheSharpestGoalChooses) {
    for (const Frame& frame : {texturedFrame(), radialGradient()}) {
        const SearchResult relative = searchSettings(frame, SearchGoal{});
        const SearchResult sharpest = searchSettings(frame, SearchGoal{.minSsim = 1.0});
        ASSERT_TRUE(relative.best.has_value());
        ASSERT_TRUE(sharpest.chosen.has_value());
        EXPECT_EQ(sharpest.tried[*sharpest.chosen].quality.ssim, relative.best->ssim);
    }
}

TEST(SettingSearch, ATinyByteLimitGivesAFileOfAFewColours) {
    const SearchResult result = searchSettings(texturedFrame(), SearchGoal{.maxColours = 32, .maxBytes = 2000});
    ASSERT_TRUE(result.chosen.has_value());
    const Candidate& chosen = result.tried[*result.chosen];
    EXPECT_LE(chosen.bytes, 2000u);
    EXPECT_EQ(viewerSize(result.indices), chosen.bytes);
    EXPECT_LE(chosen.colours, 4);
}

TEST(PictureQuality, BandingShowsOnASmoothGradientWhereSsimHardlyDoes) {
    const Frame ramp = linearRamp();
    Frame dac = ramp;
    for (Rgb& p : dac.pixels) {
        p = {widenDacValue(nearestDacLevel(p.red)), widenDacValue(nearestDacLevel(p.green)),
             widenDacValue(nearestDacLevel(p.blue))};
    }
    const PictureQuality levels = measureQuality(ramp, dac);
    const DacPalette few = proposePalette(ramp, 16, false, {});
    const PictureQuality bands = measureQuality(ramp, shownFrame(few, remapFrame(ramp, few, CheapestRemap{}).indices));
    EXPECT_LT(levels.banding, kVisibleBanding);
    EXPECT_GT(bands.banding, 10 * kVisibleBanding);
    EXPECT_GT(bands.ssim, 0.95);
    EXPECT_EQ(measureQuality(ramp, ramp).banding, 0);
    // Texture hides bands: noise is not counted as banding.
    const Frame textured = texturedFrame();
    EXPECT_EQ(measureQuality(textured, noiseFrame(5)).banding, 0);
}

// What a browser page does with its workers: the plan's tries run one at a time, each round in
// reverse order, with a palette store of their own, give the choice imgcom's threads give.
TEST(SettingSearch, TheTriesRunAnywhereInAnyOrderGiveTheSameChoice) {
    const Frame frame = gradientFrame();
    for (const SearchGoal& goal : {SearchGoal{.maxColours = 32, .minSsim = 0.9}, SearchGoal{.maxColours = 8, .maxBytes = 1500}}) {
        SearchPlan plan(goal);
        PaletteStore palettes(frame);
        std::size_t rounds = 0;
        for (std::vector<Try> tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
            std::vector<TryResult> done;
            for (auto t = tries.rbegin(); t != tries.rend(); ++t) done.push_back(runTry(frame, *t, palettes));
            plan.record(std::move(done));
            ++rounds;
        }
        EXPECT_GT(rounds, 1u);
        const SearchResult byHand = plan.choose();
        const SearchResult threaded = searchSettings(frame, goal, 4);
        ASSERT_TRUE(byHand.chosen.has_value());
        EXPECT_EQ(byHand.chosen, threaded.chosen);
        EXPECT_EQ(byHand.tried.size(), threaded.tried.size());
        EXPECT_EQ(byHand.indices, threaded.indices);
        EXPECT_EQ(byHand.palette.colours, threaded.palette.colours);
    }
}

}  // namespace
}  // namespace lumacoil::photo
