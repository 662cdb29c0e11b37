// The real imgcom on pictures made here: every input gives a viewer that the emulated PC shows
// as the picture imgcom says it chose, or a clear error and no file; the viewer is the very
// file that pixcom and dibcom make from imgcom's --raw and --bmp; files are written whole and
// never replaced without --force.
//
// The emulated PC is the real comshot here: Unicorn carries its own copies of some GLib
// functions, and libvips, which makes the fixtures, cannot share a process with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/photo/picture_fixtures.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil::testing {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes asBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A raw image's palette and pixels.
struct RawImage {
    Bytes palette;
    Bytes pixels;
};

RawImage splitRawImage(const Bytes& raw) {
    EXPECT_EQ(raw.size(), 768u + 64000u);
    RawImage image;
    image.palette.assign(raw.begin(), raw.begin() + std::min<std::ptrdiff_t>(768, std::ssize(raw)));
    if (raw.size() > 768) image.pixels.assign(raw.begin() + 768, raw.end());
    return image;
}

constexpr std::size_t kUncompressedSize = 64'813;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class Imgcom : public ::testing::Test {
protected:
    ProgramOutcome imgcom(const std::string& arguments) const { return dir_.run("imgcom", arguments); }
    Bytes file(const std::string& name) const { return asBytes(dir_.read(name)); }
    bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

    // Run on the emulated PC, the viewer behaves as one and shows exactly the raw image that
    // imgcom wrote beside it (its palette values are DAC values, so they come back unchanged).
    void expectShownAsRaw(const std::string& com, const std::string& raw) const {
        EXPECT_LE(file(com).size(), kUncompressedSize);
        const auto shot = dir_.run("comshot", com + " --raw SHOWN.CHECK -o SHOWN.CHECK.PNG");
        ASSERT_EQ(shot.exitCode, 0) << shot.console;
        EXPECT_TRUE(file("SHOWN.CHECK") == file(raw)) << com << " does not show " << raw;
        fs::remove(dir_ / "SHOWN.CHECK");
        fs::remove(dir_ / "SHOWN.CHECK.PNG");
    }

    ScratchDirectory dir_;
};

struct InputCase {
    const char* name;
    Fixture fixture;
    const char* file;
    const char* error;  // the cause in the message, or nullptr when a viewer must come out
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class ImgcomInput : public Imgcom, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ImgcomInput, GivesAViewerShownOnThePcOrAClearErrorAndNoFile) {
    const InputCase& c = GetParam();
    writeFixture(c.fixture, dir_ / c.file);
    const auto outcome = imgcom(std::string(c.file) + " --raw SHOWN.RAW");
    std::string com = fs::path(c.file).stem().string() + ".COM";
    std::transform(com.begin(), com.end(), com.begin(), [](unsigned char l) { return std::toupper(l); });
    if (c.error == nullptr) {
        ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
        EXPECT_NE(outcome.console.find(std::string(c.file) + " -> " + com), std::string::npos) << outcome.console;
        expectShownAsRaw(com, "SHOWN.RAW");
    } else {
        EXPECT_EQ(outcome.exitCode, 1);
        const std::string start = "imgcom: " + std::string(c.file) + ": " + c.error;
        EXPECT_EQ(outcome.console.rfind(start, 0), 0u) << outcome.console;
        EXPECT_EQ(outcome.console.find(c.error, start.size()), std::string::npos) << "the cause twice: " << outcome.console;
        EXPECT_EQ(dir_.names(), std::vector<std::string>{c.file});
    }
}

const InputCase kInputs[] = {
    {"PngWithAlpha", Fixture::PngWithAlpha, "alpha.png", nullptr},
    {"PalettePng", Fixture::PalettePng, "palette.png", nullptr},
    {"GreyPng", Fixture::GreyPng, "grey.png", nullptr},
    {"Png16Bit", Fixture::Png16Bit, "deep.png", nullptr},
    {"RotatedJpeg", Fixture::RotatedJpeg, "rotated.jpg", nullptr},
    {"CmykJpeg", Fixture::CmykJpeg, "cmyk.jpg", nullptr},
    {"AnimatedGif", Fixture::AnimatedGif, "moving.gif", nullptr},
    {"WebP", Fixture::WebP, "photo.webp", nullptr},
    {"Tiff", Fixture::Tiff, "photo.tif", nullptr},
    {"TiledTiff", Fixture::TiledTiff, "tiles.tif", nullptr},
    // Refused by their headers, before seconds of decoding or a gigabyte of memory.
    {"TiledTiffBomb", Fixture::TiledTiffBomb, "bomb.tif", "too costly to decode"},
    {"FloatStripTiff", Fixture::FloatStripTiff, "float.tif", "too costly to decode"},
    {"InterlacedPngHeader", Fixture::InterlacedPngHeader, "interlaced.png", "too costly to decode"},
    {"ProgressiveJpegHeader", Fixture::ProgressiveJpegHeader, "progressive.jpg", "too costly to decode"},
    {"Bmp", Fixture::Bmp, "photo.bmp", nullptr},
    {"OnePixel", Fixture::OnePixel, "dot.png", nullptr},
    {"HugeHeader", Fixture::HugeHeader, "huge.png", "too many pixels"},
    {"SliverHeader", Fixture::SliverHeader, "sliver.png", "too many pixels"},
    {"TruncatedPng", Fixture::TruncatedPng, "cut.png", "truncated or damaged"},
    {"EmptyFile", Fixture::EmptyFile, "empty.png", "not a picture"},
    {"TextFile", Fixture::TextFile, "notes.txt", "not a picture"},
    {"Svg", Fixture::Svg, "drawing.svg", "not a supported format (SVG)"},
    // Named once the libvips modules held back at the start are loaded.
    {"HeifStart", Fixture::HeifStart, "photo.heic", "not a supported format (HEIF or AVIF)"},
};

std::string inputCaseName(const ::testing::TestParamInfo<InputCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, ImgcomInput, ::testing::ValuesIn(kInputs), inputCaseName);

TEST_F(Imgcom, RotatedJpegStandsUpright) {
    // Stored 64 x 32 with orientation 6: it shows 32 wide and 64 tall, so bars left and right.
    writeFixture(Fixture::RotatedJpeg, dir_ / "rotated.jpg");
    const auto outcome = imgcom("rotated.jpg -q --raw R.RAW --background white");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(outcome.console, "");
    const auto image = splitRawImage(file("R.RAW"));
    const auto white = [&](std::size_t x, std::size_t y) {
        const std::size_t index = image.pixels[y * 320 + x];
        return image.palette[3 * index] == 63 && image.palette[3 * index + 1] == 63 && image.palette[3 * index + 2] == 63;
    };
    EXPECT_TRUE(white(10, 100));
    EXPECT_FALSE(white(160, 100));
    EXPECT_EQ(image.pixels[0], 0) << "the bars are palette entry 0, the border's colour";
}

// A square picture (bars left and right) at budgets from the smallest that fits to ample: the
// bars stay palette entry 0 and entry 0 the background, whatever runs the search bought.
TEST_F(Imgcom, TheBarsStayTheBackgroundAtEveryBudget) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 120; ++x) {
            rgb.insert(rgb.end(), {std::uint8_t(2 * x), std::uint8_t(255 - 2 * y), std::uint8_t((x * y) % 256)});
        }
    }
    writeRgbPng(dir_ / "square.png", 120, 120, rgb);
    struct Case {
        const char* background;
        std::uint8_t dacLevel;  // of all three channels
    };
    for (const Case& c : {Case{"black", 0}, Case{"white", 63}}) {
        for (const char* budget : {"2400", "4000", "12000"}) {
            SCOPED_TRACE(std::string(c.background) + " at " + budget);
            const auto outcome = imgcom(std::string("square.png -q -f --raw R.RAW --background ") + c.background +
                                        " --max-bytes " + budget);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
            const auto image = splitRawImage(file("R.RAW"));
            EXPECT_EQ(image.palette[0], c.dacLevel);
            EXPECT_EQ(image.palette[1], c.dacLevel);
            EXPECT_EQ(image.palette[2], c.dacLevel);
            for (std::size_t y = 0; y < 200; ++y) {
                for (const std::size_t x : {std::size_t{0}, std::size_t{39}, std::size_t{280}, std::size_t{319}}) {
                    ASSERT_EQ(image.pixels[y * 320 + x], 0) << "bar pixel " << x << ", " << y;
                }
            }
        }
    }
}

// A file that keeps little of its picture (one colour, 2 colours, SSIM below 0.5) is written,
// with the same exit status, and a warning; --explain says which limit made it so.
TEST_F(Imgcom, WarnsOfAFileThatKeepsLittleOfThePicture) {
    writeRgbPng(dir_ / "red.png", 64, 40, [] {
        std::vector<std::uint8_t> red;
        for (int i = 0; i < 64 * 40; ++i) red.insert(red.end(), {255, 0, 0});
        return red;
    }());
    writeNoisePng(dir_ / "noise.png", 160, 100);
    writeFixture(Fixture::Png16Bit, dir_ / "photo.png");
    struct Case {
        const char* arguments;
        const char* warning;  // the whole console with -q; nullptr for none
    };
    const Case cases[] = {
        {"red.png", "imgcom: red.png: warning: one colour only, SSIM 1.0000\n"},
        {"photo.png --colours 2", "imgcom: photo.png: warning: 2 colours only, SSIM "},
        {"noise.png --max-bytes 2500", "(below 0.5)\n"},
        {"photo.png", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto outcome = imgcom(std::string(c.arguments) + " -q -f -o OUT.COM");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
        EXPECT_TRUE(exists("OUT.COM"));
        if (c.warning == nullptr) {
            EXPECT_EQ(outcome.console, "");
        } else if (std::string(c.warning).ends_with('\n') && std::string(c.warning).starts_with("imgcom:")) {
            EXPECT_EQ(outcome.console, c.warning);
        } else {
            EXPECT_NE(outcome.console.find(c.warning), std::string::npos) << outcome.console;
        }
        fs::remove(dir_ / "OUT.COM");
    }
    const auto explained = imgcom("noise.png --max-bytes 2500 --explain -f -o OUT.COM");
    EXPECT_NE(explained.console.find(": no file of more colours or SSIM fits in --max-bytes 2500\n"), std::string::npos)
        << explained.console;
}

// With dither a photo's files of 32 colours and more start at about a quarter of the
// uncompressed size; a size below that but well above the few colours' files is spent on more
// colours, not left to a picture of 2 or 3 (which would come with the poor-result warning).
TEST_F(Imgcom, WithDitherASizeBelowTheManyColoursFilesIsStillSpent) {
    writeBytes(dir_ / "astronaut.jpg", sampleBytes("astronaut.jpg"));
    const auto outcome = imgcom("astronaut.jpg -f -o OUT.COM --max-bytes 12000 --dither 0.25");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_EQ(outcome.console.find("warning"), std::string::npos) << outcome.console;
    EXPECT_LE(fs::file_size(dir_ / "OUT.COM"), 12000U);
    EXPECT_GT(fs::file_size(dir_ / "OUT.COM"), 9000U);
}

// Pixel art of 120 colours, 40 x 25, drawn in blocks of 6 x 5 (vga aspect) at (40, 37): every
// block is one colour by default and under a budget tight enough that runs are bought dearly.
TEST_F(Imgcom, PixelArtEnlargedInBlocksKeepsEachBlockOneColour) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int k = ((x / 3 + y / 2) * 7 + (x * 13 + y * 29) % 5) % 120;
            rgb.insert(rgb.end(), {std::uint8_t(k * 37 % 256), std::uint8_t(k * 91 % 256), std::uint8_t(k * 53 % 256)});
        }
    }
    writeRgbPng(dir_ / "sprite.png", 40, 25, rgb);
    for (const char* budget : {"", " --max-bytes 6000"}) {
        SCOPED_TRACE(budget);
        const auto outcome = imgcom(std::string("sprite.png -q -f --raw R.RAW") + budget);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
        const auto image = splitRawImage(file("R.RAW"));
        const auto oneColour = [&](std::size_t first) {
            for (std::size_t y = 0; y < 5; ++y) {
                for (std::size_t x = 0; x < 6; ++x) {
                    if (image.pixels[first + y * 320 + x] != image.pixels[first]) return false;
                }
            }
            return true;
        };
        int mixed = 0;
        for (std::size_t by = 0; by < 25; ++by) {
            for (std::size_t bx = 0; bx < 40; ++bx) mixed += oneColour((37 + by * 5) * 320 + 40 + bx * 6) ? 0 : 1;
        }
        EXPECT_EQ(mixed, 0) << "blocks of more than one colour";
    }
}

// A 40 x 40 icon: a ring of `ring` on transparency, filled with mid grey.
void writeRingIcon(const fs::path& path, std::uint8_t ring) {
    std::vector<std::uint8_t> rgba(40 * 40 * 4, 0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const double r = std::hypot(x - 19.5, y - 19.5);
            if (r > 18) continue;
            std::uint8_t* p = &rgba[4 * std::size_t(y * 40 + x)];
            const std::uint8_t value = r > 14 ? ring : 128;
            p[0] = p[1] = p[2] = value;
            p[3] = 255;
        }
    }
    writeRgbaPng(path, 40, 40, rgba);
}

TEST_F(Imgcom, ATransparentIconKeepsItsOutlineVisible) {
    writeRingIcon(dir_ / "dark.png", 10);
    writeRingIcon(dir_ / "light.png", 240);
    struct Case {
        const char* arguments;
        std::uint8_t background;  // DAC level of the bars and the transparent parts
    };
    const Case cases[] = {
        {"dark.png", 63},  // a dark outline on white, not lost on black
        {"light.png", 0},
        {"dark.png --background black", 0},
        {"light.png --background white", 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // At the sharpest setting every pixel takes its nearest colour, so the pixels looked at
        // show the background itself, not a run of the ring's colour carried over them.
        const auto outcome = imgcom(std::string(c.arguments) + " -q --force --colours 16 --min-ssim 1 --raw R.RAW");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
        const auto image = splitRawImage(file("R.RAW"));
        // The remap may merge the background with a ring of nearly its colour (240 of 255, in
        // DAC levels 60 of 63) into one entry between them: near enough is the same side.
        for (const std::size_t at : {std::size_t{0}, std::size_t{100 * 320 + 160 - 115}}) {
            const std::size_t index = image.pixels[at];
            for (std::size_t channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(image.palette[3 * index + channel], c.background, 4);
        }
    }
}

TEST_F(Imgcom, WritesTheFileThatPixcomAndDibcomMakeFromItsRawImageAndBmp) {
    writeNoisePng(dir_ / "noise.png", 320, 200);
    writeFixture(Fixture::PngWithAlpha, dir_ / "flat.png");
    // Noise at 256 colours and a high SSIM is stored uncompressed: nothing is gained by runs.
    // The flat picture's transparent half on black, a background that the bars share.
    for (const std::string picture : {"noise.png --colours 256 --min-ssim 0.987", "flat.png --background black"}) {
        SCOPED_TRACE(picture);
        const auto made = imgcom(picture + " -o MADE.COM --raw PIC.RAW --bmp PIC.BMP --force");
        ASSERT_EQ(made.exitCode, 0) << made.console;
        const Bytes viewer = file("MADE.COM");
        EXPECT_LE(viewer.size(), kUncompressedSize);
        const bool compressed = viewer.size() != kUncompressedSize;
        EXPECT_EQ(compressed, picture.starts_with("flat.png"));
        EXPECT_NE(made.console.find(compressed ? ", compressed," : ", uncompressed,"), std::string::npos);
        const std::string option = compressed ? "" : " /D";
        ASSERT_EQ(dir_.run("pixcom", "PIC.RAW" + option).exitCode, 0);
        EXPECT_EQ(file("PIC.COM"), viewer) << "pixcom";
        fs::remove(dir_ / "PIC.COM");
        ASSERT_EQ(dir_.run("dibcom", "PIC.BMP" + option).exitCode, 0);
        EXPECT_EQ(file("PIC.COM"), viewer) << "dibcom";
        fs::remove(dir_ / "PIC.COM");
    }
}

TEST_F(Imgcom, ThePreviewDrawsEachScreenPixelAsAnExactFiveBySixBlock) {
    writeFixture(Fixture::WebP, dir_ / "photo.webp");
    const auto outcome = imgcom("photo.webp -q --colours 16 --raw P.RAW --preview P.png");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    const auto image = splitRawImage(file("P.RAW"));
    int width = 0, height = 0;
    const std::vector<std::uint8_t> preview = readRgbPng(dir_ / "P.png", width, height);
    ASSERT_EQ(width, 1600);
    ASSERT_EQ(height, 1200);
    const auto widened = [](std::uint8_t dac) { return std::uint8_t(dac << 2 | dac >> 4); };
    int wrong = 0;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            const std::size_t index = image.pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)];
            const std::size_t at = 3 * (std::size_t(y) * 1600 + std::size_t(x));
            for (std::size_t c = 0; c < 3; ++c) wrong += preview[at + c] != widened(image.palette[3 * index + c]);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Imgcom, NeverReplacesAFileWithoutForce) {
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    dir_.write("PIC.COM", "keep me");
    const auto refused = imgcom("pic.png");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.console, "imgcom: PIC.COM: cannot write: exists (use --force to replace it)\n");
    EXPECT_EQ(dir_.read("PIC.COM"), "keep me");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"PIC.COM", "pic.png"}));

    // One of the files asked for exists: none is written.
    dir_.write("keep.RAW", "keep me too");
    const auto oneExists = imgcom("pic.png -o new.COM --raw keep.RAW --bmp new.BMP --preview new.png");
    EXPECT_EQ(oneExists.exitCode, 1);
    EXPECT_EQ(oneExists.console, "imgcom: keep.RAW: cannot write: exists (use --force to replace it)\n");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"PIC.COM", "keep.RAW", "pic.png"}));
    fs::remove(dir_ / "keep.RAW");

    const auto forced = imgcom("pic.png --force --raw pic.RAW");
    EXPECT_EQ(forced.exitCode, 0) << forced.console;
    expectShownAsRaw("PIC.COM", "pic.RAW");
}

TEST_F(Imgcom, NamesEachProgramSoThatDosRunsIt) {
    fs::create_directory(dir_ / "one");
    fs::create_directory(dir_ / "two");
    for (const char* picture : {"My Holiday Photo.png", "a.b.c.png", "one/cat.png", "two/cat.png"})
        writeFixture(Fixture::PalettePng, dir_ / picture);
    fs::create_directory(dir_ / "out");
    // Two pictures of one base name into one folder: both written, under distinct names.
    // Few colours: the names are what is tested, and the search is quicker for it.
    const auto outcome = imgcom("'My Holiday Photo.png' a.b.c.png one/cat.png two/cat.png -d out --colours 16");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    for (const char* line : {"[1/4] My Holiday Photo.png -> out/MYHOLIDA.COM: ", "[2/4] a.b.c.png -> out/ABC.COM: ",
                             "[3/4] one/cat.png -> out/CAT.COM: ", "[4/4] two/cat.png -> out/CAT1.COM: "}) {
        EXPECT_NE(outcome.console.find(line), std::string::npos) << line << " in\n" << outcome.console;
    }
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"My Holiday Photo.png", "a.b.c.png", "one", "out", "two"}));
    EXPECT_EQ(namesIn(dir_ / "out"),
              (std::vector<std::string>{"ABC.COM", "CAT.COM", "CAT1.COM", "MYHOLIDA.COM"}));
}

TEST_F(Imgcom, NeverReplacesAFileThisRunWroteEvenWithForce) {
    writeFixture(Fixture::PalettePng, dir_ / "cat.png");
    writeFixture(Fixture::GreyPng, dir_ / "cat.gif");
    const auto outcome = imgcom("--keep-name --force --colours 16 cat.png cat.gif");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.console.find("[1/2] cat.png -> cat.COM: "), std::string::npos) << outcome.console;
    EXPECT_NE(outcome.console.find("imgcom: cat.COM: cannot write: written by this run already"), std::string::npos)
        << outcome.console;
    const std::string first = dir_.read("cat.COM");
    ASSERT_EQ(imgcom("-o again.COM --colours 16 cat.png").exitCode, 0);
    EXPECT_EQ(first, dir_.read("again.COM")) << "cat.COM is no longer the first picture's";
}

// Outputs that cannot all be written are refused before the picture is read: the picture
// named here does not exist, so a read would say so.
TEST_F(Imgcom, RefusesOutputsBeforeReadingThePicture) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* console;
    };
    const Case cases[] = {
        {"missing.png -o X.COM --raw ./X.COM", 2, "imgcom: -o and --raw name one file: ./X.COM\n"},
        {"missing.png --bmp P.BMP --preview P.BMP", 2, "imgcom: --bmp and --preview name one file: P.BMP\n"},
        {"missing.png --raw MISSING.COM", 1, "imgcom: missing.png: cannot write: the program and --raw name one file: MISSING.COM\n"},
        {"missing.png -d nowhere", 1, "imgcom: nowhere: cannot write: No such file or directory\n"},
        {"missing.png -d afile", 1, "imgcom: afile: cannot write: not a directory\n"},
    };
    dir_.write("afile", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto outcome = imgcom(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.console.substr(0, outcome.console.find("Try 'imgcom")), c.console);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"afile"});
    }
    // The picture's own name as an output: refused, and the picture kept.
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    const std::string picture = dir_.read("pic.png");
    for (const std::string option : {"-o", "--raw", "--bmp", "--preview"}) {
        const auto outcome = imgcom("--force pic.png " + option + " ./pic.png");
        EXPECT_EQ(outcome.exitCode, 1) << option;
        EXPECT_EQ(outcome.console, "imgcom: ./pic.png: cannot write: it is the picture itself\n") << option;
        EXPECT_EQ(dir_.read("pic.png"), picture) << option;
    }
}

TEST_F(Imgcom, ForceReplacesFilesButNeverADevice) {
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    const auto outcome = imgcom("pic.png --force -o pipe");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.console, "imgcom: pipe: cannot write: not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"pic.png", "pipe"}));
}

TEST_F(Imgcom, AReportThatCannotBeWrittenIsAFailure) {
    if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    const fs::path errors = dir_.beside("errors");
    for (const std::string arguments : {"pic.png", "--help"}) {
        SCOPED_TRACE(arguments);
        const std::string command = "cd '" + dir_.path().string() + "' && '" LUMACOIL_BIN_DIR "/imgcom' --force " +
                                    arguments + " > /dev/full 2> '" + errors.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readFile(errors), "imgcom: standard output: cannot write: No space left on device\n");
    }
}

TEST_F(Imgcom, LeavesNoPartialFileWhenTheDiskIsFull) {
    writeNoisePng(dir_ / "noise.png", 320, 200);
    // A file size limit of 20 KB makes every write past it fail as a full disk does (EFBIG),
    // whether the caller ignores SIGXFSZ or leaves it to kill (imgcom ignores it itself).
    const fs::path consoleFile = dir_.beside("console");
    for (const std::string xfsz : {"trap '' XFSZ && ", ""}) {
        SCOPED_TRACE(xfsz);
        const std::string command = "cd '" + dir_.path().string() + "' && " + xfsz + "ulimit -f 40 && '" LUMACOIL_BIN_DIR
                                    "/imgcom' noise.png --colours 256 > '" + consoleFile.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string console = readFile(consoleFile);
        EXPECT_EQ(console.rfind("imgcom: NOISE.COM: cannot write: File too large", 0), 0u) << console;
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"noise.png"});
    }
}

TEST_F(Imgcom, AnInterruptedWriteLeavesNoTemporaryFile) {
    // strace delivers the signal as imgcom syncs the temporary file: the moment it exists and
    // is not yet renamed. Few colours keep the search before it short.
    if (!straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    for (const std::string signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        const std::string command = "cd '" + dir_.path().string() + "' && strace -o /dev/null -e trace=fsync -e inject=fsync:signal=" +
                                    signal + " '" LUMACOIL_BIN_DIR "/imgcom' --colours 16 pic.png > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "imgcom went on after the signal";
        EXPECT_EQ(dir_.names(), std::vector<std::string>{"pic.png"});
    }
}

TEST_F(Imgcom, APaletteThatCannotBeMadeIsAFailureAndNoFile) {
    writeFixture(Fixture::PalettePng, dir_ / "pic.png");
    const auto outcome = imgcom("pic.png --colours 16");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    fs::remove(dir_ / "PIC.COM");
    // A sanitizer build's runtime must come first among the libraries; the preloaded one then
    // comes before it, which is harmless here.
    const fs::path consoleFile = dir_.beside("console");
    const std::string command = "cd '" + dir_.path().string() +
                                "' && LD_PRELOAD='" LUMACOIL_QUANTIZER_OUT_OF_MEMORY "' ASAN_OPTIONS=verify_asan_link_order=0 '"
                                LUMACOIL_BIN_DIR "/imgcom' pic.png > '" + consoleFile.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string console = readFile(consoleFile);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(console, "imgcom: pic.png: cannot convert: libimagequant cannot choose the colours: out of memory\n");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"pic.png"});
}

TEST_F(Imgcom, ReadsTheFileOfTheNameGivenAndNoOther) {
    // libvips would take "[0]" as its loader's options and read a.png instead.
    writeFixture(Fixture::PalettePng, dir_ / "a.png");
    writeFixture(Fixture::TextFile, dir_ / "a.png[0]");
    const auto outcome = imgcom("'a.png[0]'");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.console, "imgcom: a.png[0]: not a picture: no known format\n");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"a.png", "a.png[0]"}));
}

TEST_F(Imgcom, CreatesNoFileButItsOutputs) {
    if (!straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    // A 49-megapixel RLE BMP (which ImageMagick decoded through a cache file in TMPDIR) and a
    // PNG: every file created is in the folder of the outputs, and TMPDIR stays empty.
    const Bytes bmp = rleBmp(7000, 7000);
    std::ofstream(dir_ / "large.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    writeFixture(Fixture::PngWithAlpha, dir_ / "alpha.png");
    const fs::path temporary = dir_.beside("tmp");
    fs::create_directory(temporary);
    for (const std::string picture : {"large.bmp", "alpha.png"}) {
        const fs::path trace = dir_.beside("trace");
        const std::string command = "cd '" + dir_.path().string() + "' && TMPDIR='" + temporary.string() +
                                    "' ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=open,openat,creat,mkdir,mkdirat -o '" +
                                    trace.string() + "' '" LUMACOIL_BIN_DIR "/imgcom' -q --force --colours 16 " + picture +
                                    " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << picture;
        std::istringstream calls(readFile(trace));
        for (std::string call; std::getline(calls, call);) {
            const bool creates = call.find("O_CREAT") != std::string::npos || call.find("creat(") != std::string::npos ||
                                 call.find("mkdir") != std::string::npos;
            // Relative to the working folder (or to a descriptor of it), or in it by its full name.
            const std::size_t name = call.find('"');
            const bool inFolder = name != std::string::npos &&
                                  (call[name + 1] != '/' || call.compare(name + 1, dir_.path().string().size(), dir_.path().string()) == 0);
            EXPECT_FALSE(creates && !inFolder) << picture << ": " << call;
        }
        EXPECT_TRUE(fs::is_empty(temporary)) << picture;
    }
    fs::remove_all(temporary);
}

TEST_F(Imgcom, OpensEachPictureOnce) {
    if (!straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    // Checks and decode from one descriptor: a file swapped between them could not get past
    // the checks. A JPEG and a BMP, whose bytes are decoded from memory.
    writeFixture(Fixture::RotatedJpeg, dir_ / "photo.jpg");
    writeFixture(Fixture::Bmp, dir_ / "photo.bmp");
    for (const std::string picture : {"photo.jpg", "photo.bmp"}) {
        const fs::path trace = dir_.beside("trace");
        // A sanitizer build's leak check stops the program's threads by tracing them, which it
        // cannot do under strace: it is left out of this run.
        const std::string command = "cd '" + dir_.path().string() + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -e " +
                                    "trace=open,openat,creat -o '" + trace.string() + "' '" LUMACOIL_BIN_DIR
                                    "/imgcom' -q --force --colours 16 " + picture + " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        const std::string calls = readFile(trace);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << picture;
        std::size_t opens = 0;
        for (std::size_t at = calls.find(picture); at != std::string::npos; at = calls.find(picture, at + 1)) ++opens;
        EXPECT_EQ(opens, 1u) << picture << ":\n" << calls;
    }
}

TEST_F(Imgcom, GoesOnAfterAFailingPictureAndSaysWhichFailed) {
    writeFixture(Fixture::GreyPng, dir_ / "a.png");
    writeFixture(Fixture::TextFile, dir_ / "b.png");
    writeFixture(Fixture::OnePixel, dir_ / "c.png");
    fs::create_directory(dir_ / "out");
    const auto outcome = imgcom("a.png b.png missing.png /dev/zero c.png -d out");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.console.find("[1/5] a.png -> out/A.COM: 80x60, frame"), std::string::npos) << outcome.console;
    EXPECT_NE(outcome.console.find("imgcom: b.png: not a picture"), std::string::npos);
    EXPECT_NE(outcome.console.find("imgcom: missing.png: cannot open: No such file or directory"), std::string::npos);
    // A device is never read: the loaders would read /dev/zero for ever.
    EXPECT_NE(outcome.console.find("imgcom: /dev/zero: cannot open: not a regular file"), std::string::npos);
    EXPECT_NE(outcome.console.find("[5/5] c.png -> out/C.COM"), std::string::npos);
    EXPECT_TRUE(exists("out/A.COM"));
    EXPECT_TRUE(exists("out/C.COM"));
    EXPECT_FALSE(exists("out/B.COM"));
}

TEST_F(Imgcom, AfterABmpLoadsTheModulesTheirFormatsAreStillRefused) {
    // The BMP loads libvips' modules midway through the batch: the HEIF file after it is
    // refused by name, not decoded, and the picture after that still converts.
    writeFixture(Fixture::Bmp, dir_ / "a.bmp");
    writeFixture(Fixture::HeifStart, dir_ / "b.heic");
    writeFixture(Fixture::OnePixel, dir_ / "c.png");
    fs::create_directory(dir_ / "out");
    const auto outcome = imgcom("a.bmp b.heic c.png -d out --colours 2");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.console.find("[1/3] a.bmp -> out/A.COM"), std::string::npos) << outcome.console;
    EXPECT_NE(outcome.console.find("imgcom: b.heic: not a supported format (HEIF or AVIF)\n"), std::string::npos)
        << outcome.console;
    EXPECT_NE(outcome.console.find("[3/3] c.png -> out/C.COM"), std::string::npos) << outcome.console;
}

TEST_F(Imgcom, MaxBytesAndExplainShowTheChoice) {
    writeNoisePng(dir_ / "noise.png", 160, 100);
    const auto outcome = imgcom("noise.png --max-bytes 20000 --explain");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.console;
    EXPECT_LE(file("NOISE.COM").size(), 20000u);
    EXPECT_NE(outcome.console.find("colours palette     price   bytes  variant    SSIM    PSNR"), std::string::npos);
    EXPECT_NE(outcome.console.find("\n* "), std::string::npos) << outcome.console;

    const auto tooSmall = imgcom("noise.png -o tiny.COM --max-bytes 900");
    EXPECT_EQ(tooSmall.exitCode, 1);
    EXPECT_EQ(tooSmall.console.rfind("imgcom: noise.png: cannot fit", 0), 0u) << tooSmall.console;
    EXPECT_FALSE(exists("tiny.COM"));
}

TEST_F(Imgcom, CommandLineMistakesExitWithTwoAndHelpWithZero) {
    for (const std::string wrong : {"", "--fit squash a.png", "--colours 1 a.png", "--dither 2 a.png",
                                    "--min-ssim x a.png", "--bogus a.png", "-o X.COM a.png b.png", "a.png --raw",
                                    "-x.png"}) {
        const auto outcome = imgcom(wrong);
        EXPECT_EQ(outcome.exitCode, 2) << wrong;
        EXPECT_NE(outcome.console.find("Try 'imgcom --help'"), std::string::npos) << wrong;
    }
    EXPECT_EQ(imgcom("-x.png").console.rfind("imgcom: unknown option '-x' ", 0), 0u);
    const auto help = imgcom("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.console.rfind("Usage: imgcom [OPTION]... PICTURE...\n", 0), 0u);
    EXPECT_EQ(imgcom("--version").console, "imgcom (Lumacoil) 1.0\n");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumacoil::testing
