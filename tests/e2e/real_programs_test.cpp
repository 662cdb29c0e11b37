// The round trip as a user makes it with the installed programs: pixcom or dibcom writes the
// .COM, comshot runs it and writes back what the screen showed as a raw image, and that raw
// image is the picture that went in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/e2e/viewer_check.hpp"

namespace lumacoil::e2e {
namespace {

namespace fs = std::filesystem;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class RealPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "lumacoil-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs build/bin/<program> in the scratch directory; its output goes to console_.
    int run(const std::string& program, const std::string& arguments) {
        const fs::path out = dir_.string() + ".out";
        const std::string command = "cd '" + dir_.string() + "' && '" LUMACOIL_BIN_DIR "/" +
                                    program + "' " + arguments + " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const Bytes console = readFile(out);
        console_.assign(console.begin(), console.end());
        fs::remove(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The tool on `name`, then comshot --raw on the .COM: the raw image comshot wrote.
    Bytes roundTrip(const std::string& tool, const std::string& name, const std::string& option) {
        EXPECT_EQ(run(tool, name + " " + option), 0) << console_;
        const std::string com = fs::path(name).replace_extension(".COM").string();
        EXPECT_EQ(run("comshot", com + " --raw SHOWN.RAW -o SHOWN.PNG --scale 2"), 0) << console_;
        EXPECT_GT(fs::file_size(dir_ / "SHOWN.PNG"), 0u);
        return readFile(dir_ / "SHOWN.RAW");
    }

    fs::path dir_;
    std::string console_;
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
    writeFile(dir_ / input, sampleFile(c.sample));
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
    writeFile(dir_ / "HIGH.RAW", joinRawImage(image));

    const Bytes first = roundTrip("pixcom", "HIGH.RAW", "");
    const TestImage shown = splitRawImage(first);
    EXPECT_EQ(shown.pixels, image.pixels);
    const auto dac = dacValuesShownFor(image.palette);
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), shown.palette.begin()));

    fs::rename(dir_ / "SHOWN.RAW", dir_ / "AGAIN.RAW");
    EXPECT_EQ(roundTrip("pixcom", "AGAIN.RAW", "/D"), first);
}

}  // namespace
}  // namespace lumacoil::e2e
