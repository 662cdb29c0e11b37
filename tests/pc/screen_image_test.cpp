/*
 * Checks that a screen of palette indexes and its DAC values become a PNG of the right size and
 * colours, and that failures return false with a useful message. The pixel test writes a synthetic
 * picture to a temporary directory, reads it back with readPng and compares each component with
 * widenDacValue, whose own results are pinned to fixed numbers separately. The failure tests look
 * for the scale, the path or the system's reason in the error string.
 */
#include "pc/screen_image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "read_png.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/temp_dir.hpp"

namespace lumacoil::pc {
namespace {

using lumacoil::testing::TempDir;

TEST(ScreenImage, WidensSixBitDacValuesToTheFullRange) {
    struct Case {
        std::uint8_t dac;
        std::uint8_t rgb;
    };
    // The expected values are v * 4 + v / 16, so the top two bits refill the low ones: 16 gives 64
    // + 1 = 65, and 63 gives 252 + 3 = 255.
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{15, 60}, Case{16, 65}, Case{32, 130},
                         Case{62, 251}, Case{63, 255}, Case{0x45, 20}})  // 45h: the DAC keeps 05h
        EXPECT_EQ(widenDacValue(c.dac), c.rgb) << int{c.dac};
}

struct Picture {
    std::array<std::uint8_t, kScreenBytes> screen{};
    std::array<std::uint8_t, kDacBytes> dac{};
    Picture() {
        // Neighbouring pixels and rows differ, and every colour has distinct r, g and b.
        for (std::size_t y = 0; y < kScreenHeight; ++y)
            for (std::size_t x = 0; x < kScreenWidth; ++x)
                screen[y * kScreenWidth + x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        // Red repeats every 64 colours, and green tells the repeats apart: colours 0 and 64 share
        // red 0 and blue 63 but have green 0 and 16.
        for (std::size_t colour = 0; colour < 256; ++colour) {
            dac[colour * 3 + 0] = static_cast<std::uint8_t>(colour & 63);
            dac[colour * 3 + 1] = static_cast<std::uint8_t>((colour >> 2) & 63);
            dac[colour * 3 + 2] = static_cast<std::uint8_t>(63 - (colour & 63));
        }
    }
};

class PngWriter : public ::testing::TestWithParam<int> {};

TEST_P(PngWriter, WritesTheScreenInItsPaletteColours) {
    const int scale = GetParam();
    const Picture picture;
    const TempDir dir;
    std::string error;
    ASSERT_TRUE(writePng(dir / "shot.png", picture.screen, picture.dac, scale, error)) << error;

    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "shot.png", image));
    ASSERT_EQ(image.width, kScreenWidth * static_cast<std::size_t>(scale));
    ASSERT_EQ(image.height, kScreenHeight * static_cast<std::size_t>(scale));
    for (std::size_t y = 0; y < image.height; ++y)
        for (std::size_t x = 0; x < image.width; ++x) {
            // Integer division maps each scale by scale block back to one screen pixel: at scale
            // 3, columns 0 to 2 read screen column 0 and column 3 reads column 1.
            const std::size_t colour =
                picture.screen[(y / static_cast<std::size_t>(scale)) * kScreenWidth +
                               x / static_cast<std::size_t>(scale)];
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(image.pixels[(y * image.width + x) * 3 + c],
                          widenDacValue(picture.dac[colour * 3 + c]))
                    << "x " << x << " y " << y << " component " << c;
        }
}

INSTANTIATE_TEST_SUITE_P(ScreenImage, PngWriter, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return "Scale" + std::to_string(param.param);
                         });

TEST(ScreenImage, RefusesScalesOutOfRange) {
    const Picture picture;
    const TempDir dir;
    for (const int scale : {0, -1, kMaxScale + 1}) {
        std::string error;
        EXPECT_FALSE(writePng(dir / "shot.png", picture.screen, picture.dac, scale, error));
        EXPECT_NE(error.find("scale"), std::string::npos) << error;
        // A refused scale must leave no file behind; the directory is new, so one found here came
        // from these calls.
        EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
    }
}

TEST(ScreenImage, ReportsFilesItCannotCreate) {
    const Picture picture;
    const TempDir dir;
    const std::string path = dir / "missing/shot.png";
    std::string error;
    EXPECT_FALSE(writePng(path, picture.screen, picture.dac, 1, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // Cleared so that the path found below cannot be left over from the PNG message.
    error.clear();
    EXPECT_FALSE(writeFile(path, std::vector<std::uint8_t>{1, 2, 3}, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(ScreenImage, ReportsAFullDisk) {
    // This Linux device opens normally but fails writes with ENOSPC, so it exercises errors after
    // a successful open, which buffered output may reveal only at flush or close.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Picture picture;
    std::string error;
    EXPECT_FALSE(writeFile("/dev/full", std::vector<std::uint8_t>(kRawImageBytes), error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(writePng("/dev/full", picture.screen, picture.dac, 1, error));
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumacoil::pc
