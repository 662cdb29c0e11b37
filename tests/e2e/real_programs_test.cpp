// The round trip as a user makes it with the installed programs: pixcom or dibcom writes the
// .COM, comshot runs it and writes back what the screen showed as a raw image, and that raw
// image is the picture that went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/e2e/viewer_check.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil::e2e {
namespace {

namespace fs = std::filesystem;

Bytes asBytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string asText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

class RealPrograms : public ::testing::Test {
protected:
    void write(const std::string& name, const Bytes& bytes) const { dir_.write(name, asText(bytes)); }

    // The tool on `name`, then comshot --raw on the .COM: the raw image comshot wrote.
    Bytes roundTrip(const std::string& tool, const std::string& name, const std::string& option) const {
        const auto made = dir_.run(tool, name + " " + option);
        EXPECT_EQ(made.exitCode, 0) << made.console;
        const std::string com = fs::path(name).replace_extension(".COM").string();
        const auto shot = dir_.run("comshot", com + " --raw SHOWN.RAW -o SHOWN.PNG --scale 2 --force");
        EXPECT_EQ(shot.exitCode, 0) << shot.console;
        EXPECT_GT(fs::file_size(dir_ / "SHOWN.PNG"), 0u);
        return asBytes(dir_.read("SHOWN.RAW"));
    }

    testing::ScratchDirectory dir_;
};

struct SampleCase {
    const char* name;
    const char* tool;
    const char* sample;  // in samples/
    const char* option;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleRoundTrip : public RealPrograms, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleRoundTrip, GivesBackTheRawImage) {
    const SampleCase& c = GetParam();
    const std::string input = fs::path(c.sample).stem().string() +
                              (std::string(c.tool) == "dibcom" ? ".BMP" : ".RAW");
    write(input, sampleFile(c.sample));
    const Bytes wanted = sampleFile(fs::path(c.sample).replace_extension(".raw").string());
    EXPECT_EQ(roundTrip(c.tool, input, c.option), wanted);
}

std::string sampleCaseName(const ::testing::TestParamInfo<SampleCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Samples, SampleRoundTrip,
                         ::testing::Values(SampleCase{"PixcomPoster", "pixcom", "poster.raw", ""},
                                           SampleCase{"PixcomPosterSlashD", "pixcom", "poster.raw", "/D"},
                                           SampleCase{"PixcomDither", "pixcom", "dither.raw", ""},
                                           SampleCase{"DibcomPoster", "dibcom", "poster.bmp", ""},
                                           SampleCase{"DibcomDitherSlashD", "dibcom", "dither.bmp", "/D"}),
                         sampleCaseName);

// Palette values above 63 do not survive: what comes back is what the viewer loaded from their
// packing sums. The pixels come back exactly, and a second round trip changes nothing more.
TEST_F(RealPrograms, RoundTripKeepsThePixelsAndTheDacOfAPaletteAbove63) {
    TestImage image{{}, testing::posterPicture()};
    for (std::size_t i = 0; i < kPaletteSize; ++i)
        image.palette[i] = static_cast<std::uint8_t>(255 - i % 256);
    write("HIGH.RAW", joinRawImage(image));

    const Bytes first = roundTrip("pixcom", "HIGH.RAW", "");
    const TestImage shown = splitRawImage(first);
    EXPECT_EQ(shown.pixels, image.pixels);
    const auto dac = dacValuesShownFor(image.palette);
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), shown.palette.begin()));

    fs::rename(dir_ / "SHOWN.RAW", dir_ / "AGAIN.RAW");
    EXPECT_EQ(roundTrip("pixcom", "AGAIN.RAW", "/D"), first);
}

// The first 900 bytes of a good compressed viewer: its decoder runs on into memory that
// nobody wrote. On a real PC that is garbage, so comshot must say so, not pass it.
TEST_F(RealPrograms, ComshotFailsAViewerCutShort) {
    write("DITHER.RAW", sampleFile("dither.raw"));
    ASSERT_EQ(dir_.run("pixcom", "DITHER.RAW").exitCode, 0);
    Bytes viewer = asBytes(dir_.read("DITHER.COM"));
    viewer.resize(900);
    write("CUT.COM", viewer);
    const auto shot = dir_.run("comshot", "CUT.COM");
    EXPECT_EQ(shot.exitCode, 3) << shot.console;
    EXPECT_NE(shot.console.find("bytes past the end of the program, first at 1000:0484: the file "
                                "is truncated"),
              std::string::npos)
        << shot.console;
    EXPECT_TRUE(fs::exists(dir_ / "CUT.COM.png")) << "it showed a screen, garbage included";
}

// --info reads the file without running it; --check runs it too and compares. Both say in
// their exit code whether the file is a viewer as the tools write one.
TEST_F(RealPrograms, ComshotInfoAndCheckJudgeTheFile) {
    write("POSTER.RAW", sampleFile("poster.raw"));
    ASSERT_EQ(dir_.run("pixcom", "POSTER.RAW").exitCode, 0);
    auto shown = dir_.run("comshot", "--info POSTER.COM");
    EXPECT_EQ(shown.exitCode, 0) << shown.console;
    for (const char* line : {"POSTER.COM: viewer executable, compressed variant, 1,846 bytes\n",
                             "escape codes: 8\n", "colours used: 8\n",
                             "pixel stream: 974 bytes for 64,000 pixels (65.71 : 1)\n",
                             "picture: 64,000 pixels, and the data ends with them\n",
                             "signature: \"Image compressed with Braidwell-Nimbus(im) Technology.",
                             "code and layout: all as the project writes them\n",
                             "credit: this project's\n"})
        EXPECT_NE(shown.console.find(line), std::string::npos) << line << shown.console;
    EXPECT_EQ(dir_.run("comshot", "--check POSTER.COM").exitCode, 0);
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"POSTER.COM", "POSTER.RAW"}))
        << "neither mode writes a file";

    // Cut short, the stream gives only the pixels it holds, and the ratio is theirs.
    write("CUT.COM", asBytes(dir_.read("POSTER.COM").substr(0, 900)));
    shown = dir_.run("comshot", "--info CUT.COM");
    EXPECT_EQ(shown.exitCode, 3);
    for (const char* line : {"CUT.COM: not a viewer executable as the tools write one (read as "
                             "the compressed variant), 900 bytes\n",
                             "pixel stream: 28 bytes for 3,542 pixels (126.50 : 1)\n",
                             "picture: only 3,542 pixels before the file ends: the file is "
                             "truncated\n"})
        EXPECT_NE(shown.console.find(line), std::string::npos) << line << shown.console;

    Bytes viewer = asBytes(dir_.read("POSTER.COM"));
    viewer[5] = 0x90;  // pop es -> nop: ES stays the program's segment
    write("SPOILT.COM", viewer);
    shown = dir_.run("comshot", "--info SPOILT.COM");
    EXPECT_EQ(shown.exitCode, 3);
    EXPECT_NE(shown.console.find("code and layout: 1 byte differs from what the project writes, "
                                 "at offset 5\n"),
              std::string::npos)
        << shown.console;
    const auto checked = dir_.run("comshot", "--check SPOILT.COM");
    EXPECT_EQ(checked.exitCode, 3) << checked.console;
    EXPECT_NE(checked.console.find("not a viewer executable as the tools write one: 1 byte of "
                                   "its code and layout differs from what the tools write, the "
                                   "first at offset 5, in the code"),
              std::string::npos)
        << checked.console;
}

// A viewer that differs from the project's only in its credit sentence is a viewer: its code
// and layout are the project's, whoever it credits. The report shows the credit as stored.
TEST_F(RealPrograms, ComshotTakesAViewerWithAnotherCreditForOne) {
    write("POSTER.RAW", sampleFile("poster.raw"));
    ASSERT_EQ(dir_.run("pixcom", "POSTER.RAW").exitCode, 0);
    std::string viewer = dir_.read("POSTER.COM");
    const std::string credit = "Viewer by another maker, who writes the same bytes as this project.   ";
    ASSERT_EQ(credit.size(), 70u);
    viewer.replace(133 + 55, credit.size(), credit);
    dir_.write("OTHER.COM", viewer);
    const auto shown = dir_.run("comshot", "--info OTHER.COM");
    EXPECT_EQ(shown.exitCode, 0) << shown.console;
    for (const std::string& line : std::vector<std::string>{
             "OTHER.COM: viewer executable, compressed variant, 1,846 bytes\n",
             "code and layout: all as the project writes them\n",
             "credit: \"" + credit + "\" (differs from this project's"})
        EXPECT_NE(shown.console.find(line), std::string::npos) << line << shown.console;
    const auto checked = dir_.run("comshot", "--check OTHER.COM");
    EXPECT_EQ(checked.exitCode, 0) << checked.console;
}

// Every byte of the code and layout (the code, and the signature but its credit sentence)
// is the project's in a viewer as the tools write one: --check, like --info, fails a file with
// any one of them changed, and says so first, whether or not the changed program would still
// show its picture.
class OneByteChange : public RealPrograms, public ::testing::WithParamInterface<bool> {};

TEST_P(OneByteChange, OfTheCodeAndLayoutFailsTheCheck) {
    const bool compressed = GetParam();
    write("POSTER.RAW", sampleFile("poster.raw"));
    ASSERT_EQ(dir_.run("pixcom", compressed ? "POSTER.RAW" : "POSTER.RAW /D").exitCode, 0);
    const std::string viewer = dir_.read("POSTER.COM");
    // The layout written out, as a user's probe would: the signature block after the code,
    // its credit sentence at 55 to 124 within it, the palette after it.
    const std::size_t signature = compressed ? 133 : 90;
    const std::size_t palette = signature + 147;
    ASSERT_EQ(dir_.run("comshot", "--check POSTER.COM").exitCode, 0);
    std::string passed;
    for (std::size_t at = 0; at < palette; ++at) {
        if (at >= signature + 55 && at < signature + 125) continue;  // the credit sentence
        std::string changed = viewer;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        dir_.write("CHANGED.COM", changed);
        const auto checked = dir_.run("comshot", "--check CHANGED.COM");
        const std::string prefix = "comshot: CHANGED.COM: ";
        const std::string why = "not a viewer executable as the tools write one: ";
        const std::size_t first = checked.console.find(prefix);
        const bool saidFirst = first != std::string::npos &&
                               checked.console.compare(first + prefix.size(), why.size(), why) == 0;
        if (checked.exitCode != 3 || !saidFirst) passed += " " + std::to_string(at);
    }
    EXPECT_EQ(passed, "") << "offsets whose change --check did not fail first for the file";
}

INSTANTIATE_TEST_SUITE_P(Variants, OneByteChange, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Compressed" : "Uncompressed");
                         });

// --info on a file that is not such a viewer: the verdict, why, and a few lines of what could
// be read; never a palette of garbage.
struct NotAViewerFile {
    const char* name;
    Bytes (*make)(const Bytes& viewer);
};

void PrintTo(const NotAViewerFile& c, std::ostream* os) { *os << c.name; }

class InfoOnANonViewer : public RealPrograms, public ::testing::WithParamInterface<NotAViewerFile> {};

TEST_P(InfoOnANonViewer, IsTheVerdictAndAFewLines) {
    write("POSTER.RAW", sampleFile("poster.raw"));
    ASSERT_EQ(dir_.run("pixcom", "POSTER.RAW").exitCode, 0);
    write("FILE.COM", GetParam().make(asBytes(dir_.read("POSTER.COM"))));
    const auto shown = dir_.run("comshot", "--info FILE.COM");
    EXPECT_EQ(shown.exitCode, 3) << shown.console;
    EXPECT_EQ(shown.console.rfind("FILE.COM: not a viewer executable as the tools write one (read as the ", 0), 0u)
        << shown.console;
    EXPECT_NE(shown.console.find("\nwhy: "), std::string::npos) << shown.console;
    EXPECT_EQ(shown.console.find("\npalette ("), std::string::npos) << shown.console;
    EXPECT_EQ(shown.console.find("escape table ("), std::string::npos) << shown.console;
    EXPECT_LE(std::count(shown.console.begin(), shown.console.end(), '\n'), 8) << shown.console;
}

const NotAViewerFile kNotAViewer[] = {
    {"Empty", [](const Bytes&) { return Bytes{}; }},
    {"AProgramOfFourBytes", [](const Bytes&) { return Bytes{0xB4, 0x4C, 0xCD, 0x21}; }},
    {"NoiseOfAViewersSize",
     [](const Bytes& viewer) {
         Bytes noise(viewer.size());
         std::uint32_t state = 12345;
         for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
         return noise;
     }},
    {"CutShort", [](const Bytes& viewer) { return Bytes(viewer.begin(), viewer.begin() + 900); }},
    {"OneCodeByteChanged",
     [](const Bytes& viewer) {
         Bytes changed = viewer;
         changed[5] = 0x90;
         return changed;
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, InfoOnANonViewer, ::testing::ValuesIn(kNotAViewer),
                         [](const ::testing::TestParamInfo<NotAViewerFile>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace lumacoil::e2e
