// DIBCOM as a user meets it: the real program in a scratch directory, its console bytes, its
// exit code and the files it leaves, and the same executable as PIXCOM's for the same picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"
#include "tests/bmp/bmp_fixtures.hpp"

namespace lumacoil {
namespace {

namespace fs = std::filesystem;
using testing::bannerFor;
using testing::ProgramOutcome;
using testing::ScratchDirectory;
using testing::bmp::BmpFixture;
using testing::bmp::makeBmp;

// Each test writes input files into a scratch directory, runs the built program there and checks
// the exit code, the console text and the sorted list of files left behind. That list is what
// shows whether the temporary file was cleaned up, since the converter by itself leaves it in
// place after a refusal. The console text starts with this banner, so the cases state only what
// follows it.
const std::string kBanner = bannerFor("Lumacoil for BMP Image");

std::string sample(const std::string& name) { return testing::sampleFile(name); }

// The scratch directory writes strings, so the fixture's bytes are copied one for one; zero bytes
// are kept because the length comes from the range.
std::string asText(const testing::bmp::FixtureBytes& bytes) { return {bytes.begin(), bytes.end()}; }

class DibcomCli : public ::testing::Test {
protected:
    ProgramOutcome run(const std::string& program, const std::string& arguments) const {
        return dir_.run(program, arguments);
    }
    ProgramOutcome dibcom(const std::string& arguments) const { return run("dibcom", arguments); }
    void write(const std::string& name, const std::string& content) const { dir_.write(name, content); }
    std::string read(const std::string& name) const { return dir_.read(name); }
    std::vector<std::string> files() const { return dir_.names(); }

    ScratchDirectory dir_;
};

// Both pictures are run with and without /D, so the compressed and the uncompressed executable are
// each compared. The inputs have different base names, which lets PIC.COM and RAW.COM stand side
// by side.
TEST_F(DibcomCli, WritesTheSameExecutableAsPixcomFromTheSamePicture) {
    for (const std::string picture : {"poster", "dither"}) {
        for (const std::string option : {"", " /D"}) {
            write("PIC.BMP", sample(picture + ".bmp"));
            write("RAW.RAW", sample(picture + ".raw"));
            ASSERT_EQ(dibcom("PIC.BMP" + option).exitCode, 0) << picture << option;
            ASSERT_EQ(run("pixcom", "RAW.RAW" + option).exitCode, 0) << picture << option;
            EXPECT_EQ(read("PIC.COM"), read("RAW.COM")) << picture << option;
            // Two empty reads would compare equal above, so this makes sure that there was
            // something to compare.
            EXPECT_FALSE(read("PIC.COM").empty());
            // Clears the directory, so that no executable from this round can pass for the next
            // one's output.
            dir_.empty();
        }
    }
}

TEST_F(DibcomCli, ASuccessfulRunReportsAndLeavesNoTemporaryFile) {
    write("poster.bmp", sample("poster.bmp"));
    const ProgramOutcome outcome = dibcom("poster.bmp");
    EXPECT_EQ(outcome.exitCode, 0);
    // The two counts add up to 256, and with 248 indices unused the compressed variant is
    // possible. The output keeps the case of the base name but gets an upper-case extension.
    EXPECT_EQ(outcome.console, kBanner +
                                   "Number of color(s) used:   8\r\nNumber of color(s) unused: 248\r\n\r\n"
                                   "Compression: Yes\r\n\r\n"
                                   "Embedded viewer has been successfully integrated.\r\n"
                                   "Image file:      poster.bmp\r\n"
                                   "Executable file: poster.COM\r\n");
    // The list is in byte order, where C comes before b. A poster.TMP left behind would appear
    // here.
    EXPECT_EQ(files(), (std::vector<std::string>{"poster.COM", "poster.bmp"}));
}

struct RefusedCase {
    const char* name;
    // When false, no input is written and fixture is ignored.
    bool present;
    BmpFixture fixture;
    const char* console;  // after the banner
    int exitCode;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

// DibcomCli already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DibcomRefused : public DibcomCli, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DibcomRefused, PrintsItsMessageAndLeavesOnlyTheInput) {
    const RefusedCase& c = GetParam();
    if (c.present) write("SUNSET.BMP", asText(makeBmp(c.fixture)));
    const ProgramOutcome outcome = dibcom("SUNSET.BMP");
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.console, kBanner + c.console);
    // An empty SUNSET.TMP exists when the conversion is refused, even for a missing BMP, so this
    // list holds only if the program removes it.
    EXPECT_EQ(files(), c.present ? std::vector<std::string>{"SUNSET.BMP"} : std::vector<std::string>{});
}

constexpr const char* kUnsupported =
    "Unsupported format.\r\nThe size of BMP must be 320x200 with 256 color depth.\r\n";

// The three format cases share one message and exit code 129. With a 124-byte header the pixels
// start at 14 + 124 + 1024 = 1162, so that fixture is consistent in itself and still refused.
INSTANTIATE_TEST_SUITE_P(
    Files, DibcomRefused,
    ::testing::Values(
        RefusedCase{"Missing", false, {}, "Unable to access file.\r\n", 128},
        RefusedCase{"Bmp640x480", true, {.width = 640, .height = 480}, kUnsupported, 129},
        RefusedCase{"Rle8", true, {.compression = 1}, kUnsupported, 129},
        RefusedCase{"Header124Bytes", true, {.pixelOffset = 1162, .infoHeaderSize = 124},
                    kUnsupported, 129},
        RefusedCase{"SignatureBA", true, {.signature1 = 0x41}, "Invalid BMP format.\r\n", 132}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) { return std::string(c.param.name); });

// 53 bytes are one short of the header read. The stop ends the program with the error number as
// its exit code, before the cleanup that a refusal gets, so the temporary file stays.
TEST_F(DibcomCli, AFileTooShortEndsInTheStopAndLeavesTheEmptyTemporaryFile) {
    write("SUNSET.BMP", asText(makeBmp({.length = 53})));
    const ProgramOutcome outcome = dibcom("SUNSET.BMP");
    EXPECT_EQ(outcome.exitCode, 100);
    EXPECT_EQ(outcome.console, kBanner + "Runtime error 100 at 0003:0001.\r\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"SUNSET.BMP", "SUNSET.TMP"}));
    EXPECT_EQ(fs::file_size(dir_ / "SUNSET.TMP"), 0u);
}

// Covers the whole program, where the temporary file is removed after use: it must remove the one
// it made under another name and not the user's file under the derived name.
TEST_F(DibcomCli, AnExistingFileOfTheTemporaryNameIsLeftByteForByte) {
    const std::string poster = sample("poster.bmp");
    const std::string unrelated = "the user's own notes\n";
    struct Case {
        const char* name;
        const char* argument;
        void (*arrange)(const fs::path& dir, const std::string& bmp, const std::string& other);
    };
    for (const Case& c : {
             Case{"TheInputItself", "SUNSET.TMP",
                  [](const fs::path& dir, const std::string& bmp, const std::string&) {
                      testing::writeFile(dir / "SUNSET.TMP", bmp);
                  }},
             Case{"ASymlinkToTheInput", "SUNSET.BMP",
                  [](const fs::path& dir, const std::string& bmp, const std::string&) {
                      testing::writeFile(dir / "SUNSET.BMP", bmp);
                      // The target is relative and so is looked up in the link's own directory,
                      // wherever the scratch directory lies.
                      fs::create_symlink("SUNSET.BMP", dir / "SUNSET.TMP");
                  }},
             Case{"AnUnrelatedFile", "SUNSET.BMP",
                  [](const fs::path& dir, const std::string& bmp, const std::string& other) {
                      testing::writeFile(dir / "SUNSET.BMP", bmp);
                      testing::writeFile(dir / "SUNSET.TMP", other);
                  }},
         }) {
        c.arrange(dir_.path(), poster, unrelated);
        // Taken before the run, so the only permitted change is the added SUNSET.COM; a leftover
        // SUNSET.T01 would fail the comparison. Sorting after the addition matches the order of
        // files().
        std::vector<std::string> expected = files();
        const ProgramOutcome outcome = dibcom(c.argument);
        EXPECT_EQ(outcome.exitCode, 0) << c.name << outcome.console;
        expected.push_back("SUNSET.COM");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files(), expected) << c.name;
        if (std::string(c.name) == "AnUnrelatedFile") {
            EXPECT_EQ(read("SUNSET.TMP"), unrelated);
        } else {
            // For the symlink this reads through to SUNSET.BMP, so the checks below are needed to
            // show that the link is still a link and not a copy.
            EXPECT_EQ(read("SUNSET.TMP"), poster) << c.name;
        }
        if (std::string(c.name) == "ASymlinkToTheInput") {
            EXPECT_TRUE(fs::is_symlink(dir_ / "SUNSET.TMP"));
            EXPECT_EQ(read("SUNSET.BMP"), poster);
        }
        // The same program as from the untouched picture.
        write("REF.BMP", poster);
        // A run whose derived name, REF.TMP, is free gives the reference; a busy temporary name
        // must not change a byte of the executable.
        ASSERT_EQ(dibcom("REF.BMP").exitCode, 0);
        EXPECT_EQ(read("SUNSET.COM"), read("REF.COM")) << c.name;
        // Needed before the next case: create_symlink throws if SUNSET.TMP is still there, and old
        // files would enter the next expected list.
        dir_.empty();
    }
}

}  // namespace
}  // namespace lumacoil
