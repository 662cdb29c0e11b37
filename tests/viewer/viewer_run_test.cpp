// The viewer's code run on the emulated PC: every executable the writer makes must show its
// picture with its palette, so a wrong byte in any of the code tables, a wrong field or an
// address that no longer matches the layout shows up as a wrong screen or a stray program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/palette_packing.hpp"
#include "codec/viewer_executable.hpp"
#include "core/viewer_executable_file.hpp"
#include "dos/runtime.hpp"
#include "pc/emulated_pc.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/patient_limits.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::Picture;

Bytes executable(const Picture& picture, const Palette& palette, bool compressed) {
    testing::FakeHost host;
    dos::Runtime run(host);
    const int code = run.execute([&](dos::Runtime& r) {
        const dos::FileHandle file = r.create("OUT.COM");
        const PixelSpan pixels(picture.data(), kPixelCount);
        const ColourCensus census = takeColourCensus(pixels);
        static_cast<void>(writeViewerExecutable(r, file, compressed && census.escapeCount > 0,
                                                buildEscapeTable(census), packPalette(palette), pixels));
        return 0;
    });
    EXPECT_EQ(code, 0);
    return host.file("OUT.COM");
}

struct Shown {
    std::string name;
    Picture picture;
};

TEST(ViewerRun, EveryExecutableShowsItsPictureAndPalette) {
    const std::vector<Shown> pictures = {
        {"single colour (one entry)", testing::singleColourPicture(0)},
        {"128 colours (128 entries, 64,000 literals)", testing::colourCyclePicture(128)},
        {"255 colours (one entry)", testing::colourCyclePicture(255, 1)},
        {"poster", testing::posterPicture()},
        {"stripes of 253 across rows", testing::stripesPicture(253, {4, 5, 6})},
        {"noise of 8", testing::noisePicture(5, 8)},
        {"256 colours (uncompressed)", testing::noisePicture(6)},
    };
    const Palette palette = testing::rampPalette();
    for (const auto& [name, picture] : pictures) {
        for (const bool compressed : {true, false}) {
            SCOPED_TRACE(name + (compressed ? ", compressed" : ", uncompressed"));
            const pc::RunResult result =
                pc::runViewer(executable(picture, palette, compressed), testing::patientLimits());
            ASSERT_EQ(pc::whyNotViewer(result), "");
            EXPECT_TRUE(result.screen == picture);
            EXPECT_TRUE(std::equal(palette.begin(), palette.end(), result.dac.begin()));
        }
    }
}

TEST(ViewerRun, PaletteValuesAbove63ReachTheDacAsTheirPackedSumsGive) {
    Palette palette = testing::rampPalette();
    palette[0] = 64;   // A of group 0: lost
    palette[5] = 255;  // B of group 1: its high bits carry into A
    palette[6] = 0;
    palette[4] = 0;
    palette[767] = 200;  // D of the last group: its low six bits
    const pc::RunResult result = pc::runViewer(executable(testing::posterPicture(), palette, true),
                                                 testing::patientLimits());
    ASSERT_EQ(pc::whyNotViewer(result), "");
    EXPECT_EQ(result.dac[0], 0);
    EXPECT_EQ(result.dac[4], 3);
    EXPECT_EQ(result.dac[5], 63);
    EXPECT_EQ(result.dac[767], 200 % 64);
}

}  // namespace
}  // namespace lumacoil
