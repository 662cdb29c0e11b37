// comshot as a user runs it: the real binary, its exit codes, messages and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "com_programs.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/screen_image.hpp"
#include "temp_dir.hpp"

namespace lumacoil::pc {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

Outcome comshot(const test::TempDir& dir, const std::vector<std::string>& args) {
    std::string command = "cd " + quoted(dir / "") + " && " + quoted(COMSHOT_BINARY);
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " >" + quoted(dir / "stdout.txt") + " 2>" + quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = lumacoil::testing::readFile(dir / "stdout.txt");
    outcome.err = lumacoil::testing::readFile(dir / "stderr.txt");
    return outcome;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Comshot, WritesWhatTheViewerShowed) {
    const test::TempDir dir;
    test::writeBytes(dir / "PIC.COM", test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {"PIC.COM", "--raw", "pic.raw"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(contains(
        outcome.out, "PIC.COM: video modes 13h, 03h; 256 colours loaded; return code 3; " +
                         std::to_string(test::kWellBehavedViewerInstructions) + " instructions; "))
        << outcome.out;
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1);

    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "PIC.COM.png", image)) << "the default name adds .png";
    ASSERT_EQ(image.width, kScreenWidth);
    ASSERT_EQ(image.height, kScreenHeight);
    for (std::size_t i = 0; i < kScreenBytes; ++i) {
        const std::size_t colour = test::viewerPixel(i);
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(image.pixels[i * 3 + c], widenDacValue(test::viewerDacValue(colour * 3 + c)))
                << "pixel " << i;
    }

    const std::vector<std::uint8_t> raw = test::readBytes(dir / "pic.raw");
    ASSERT_EQ(raw.size(), kRawImageBytes);
    for (std::size_t i = 0; i < kDacBytes; ++i) ASSERT_EQ(raw[i], test::viewerDacValue(i)) << i;
    for (std::size_t i = 0; i < kScreenBytes; ++i)
        ASSERT_EQ(raw[kDacBytes + i], test::viewerPixel(i)) << i;
}

TEST(Comshot, ScalesToTheNamedOutput) {
    const test::TempDir dir;
    test::writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {"--scale=2", "pic.com", "-o", "big.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "big.png", image));
    EXPECT_EQ(image.width, 2 * kScreenWidth);
    EXPECT_EQ(image.height, 2 * kScreenHeight);
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.png"));
}

struct Misuse {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }

class ComshotRefuses : public ::testing::TestWithParam<Misuse> {};

TEST_P(ComshotRefuses, WithItsExitCodeAndAReason) {
    const Misuse& misuse = GetParam();
    const test::TempDir dir;
    test::writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    // mov ah,9; int 21h
    test::writeBytes(dir / "print.com", {0xB4, 0x09, 0xCD, 0x21});
    std::filesystem::create_directory(dir / "folder.com");

    const Outcome outcome = comshot(dir, misuse.args);
    EXPECT_EQ(outcome.exitCode, misuse.exitCode) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, misuse.message)) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "print.png"));
    EXPECT_EQ(test::readBytes(dir / "pic.com"), test::kWellBehavedViewer);
}

INSTANTIATE_TEST_SUITE_P(
    Comshot, ComshotRefuses,
    ::testing::Values(
        Misuse{"NoArguments", {}, 1, "no FILE.COM given"},
        Misuse{"ScaleZero",
               {"pic.com", "--scale", "0"},
               1,
               "--scale takes a whole number from 1 to 16"},
        Misuse{"ScaleTooLarge", {"pic.com", "--scale=17"}, 1, "not '17'"},
        Misuse{"ScaleNotANumber", {"pic.com", "--scale", "2x"}, 1, "not '2x'"},
        Misuse{"ScaleMissing", {"pic.com", "--scale"}, 1, "--scale needs a number"},
        Misuse{"OutputMissing", {"pic.com", "-o"}, 1, "-o needs a file name"},
        Misuse{"UnknownOption", {"pic.com", "--quiet"}, 1, "unknown option --quiet"},
        Misuse{"TwoPrograms", {"pic.com", "print.com"}, 1, "only one FILE.COM"},
        Misuse{
            "OutputIsTheProgram", {"pic.com", "-o", "./pic.com"}, 1, "would overwrite the program"},
        Misuse{"NoSuchFile", {"none.com"}, 2, "cannot open none.com: No such file"},
        Misuse{"Directory", {"folder.com"}, 2, "cannot read folder.com: Is a directory"},
        Misuse{"NotAViewer", {"print.com"}, 3, "print.com: INT 21h function 09h at 1000:0102"},
        Misuse{"UnwritablePng",
               {"pic.com", "-o", "no/such/dir.png"},
               4,
               "cannot create no/such/dir.png"},
        Misuse{"UnwritableRaw",
               {"pic.com", "-o", "x.png", "--raw", "no/such.raw"},
               4,
               "cannot create no/such.raw"}),
    [](const ::testing::TestParamInfo<Misuse>& param) { return std::string(param.param.name); });

// A viewer that shows its picture and then goes wrong still gets its picture written: it is the
// best clue to what happened. The exit code says it misbehaved.
TEST(Comshot, KeepsThePictureOfAViewerThatFailsLater) {
    const test::TempDir dir;
    std::vector<std::uint8_t> program = test::kWellBehavedViewer;
    program[0x2F] = 0xB4;  // 012F mov ah,09h: print string instead of ending
    program[0x30] = 0x09;
    test::writeBytes(dir / "late.com", program);
    const Outcome outcome = comshot(dir, {"late.com"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_TRUE(contains(outcome.err, "INT 21h function 09h")) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "late.com.png"));
}

}  // namespace
}  // namespace lumacoil::pc
