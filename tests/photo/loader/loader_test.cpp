// The loader: pictures read into frames (shape, pixel art, centring) and what a decode costs.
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

}  // namespace
}  // namespace lumacoil::photo
