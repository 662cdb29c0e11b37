// Every test picture through both tools, compressed and with /D, and the executable run on
// the emulated PC: what the screen shows when the viewer waits for its key must be the picture
// in its palette, byte for byte. The tools run in-process on the fake host, so a case costs
// little more than its emulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "codec/viewer_reader.hpp"
#include "tests/e2e/viewer_check.hpp"
#include "tests/support/patient_limits.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil::e2e {
namespace {

using testing::colourCyclePicture;
using testing::posterPicture;
using testing::rampPalette;
using testing::singleColourPicture;
using testing::stripesPicture;
using testing::withEnding;

constexpr std::size_t kUncompressedSize = 64'813;

TestImage withRamp(Picture pixels) { return {rampPalette(), std::move(pixels)}; }

// 255 colours (1 to 255) in stretches of seven: only index 0 is free, so N = 1 and only the
// most frequent colour, 1, is coded; every other stretch stays literal.
Picture oneFreeIndexPicture() {
    Picture picture(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i)
        picture[i] = static_cast<std::uint8_t>(1 + (i / 7) % 255);
    return picture;
}

// 129 colours: 0 to 126 in stretches of 100 (about 500 pixels each), then 200 pixels each of
// 127 and 128 at the very end. Those two rank last, get no escape code (N = 127), and their
// long stretches must come through as literals.
Picture uncodedStretchesPicture() {
    Picture picture(kPixelCount);
    const std::size_t tail = 400;
    for (std::size_t i = 0; i < kPixelCount - tail; ++i)
        picture[i] = static_cast<std::uint8_t>((i / 100) % 127);
    for (std::size_t i = kPixelCount - tail; i < kPixelCount; ++i)
        picture[i] = i < kPixelCount - tail / 2 ? 127 : 128;
    return picture;
}

// Stretches of length 1, 2, 3, ... in four colours by turn: every run count from 2 to 253,
// the split of longer stretches, and runs of every length crossing rows.
Picture runLengthLadderPicture() {
    Picture picture(kPixelCount);
    std::size_t at = 0;
    for (std::size_t length = 1; at < kPixelCount; ++length) {
        for (std::size_t k = 0; k < length && at < kPixelCount; ++k)
            picture[at++] = static_cast<std::uint8_t>(40 + length % 4);
    }
    return picture;
}

// The encoder's corner cases over and over: a pair before a stretch of another coded colour
// (whose first pixel then goes out as a literal), short runs of 4 to 7, single pixels.
Picture encoderCornersPicture() {
    const std::vector<std::uint8_t> tile = {7, 7, 3, 3, 3, 3, 5, 7, 7, 3, 3, 3, 7, 7, 7, 7, 5,
                                            7, 7, 7, 7, 7, 5, 7, 7, 7, 7, 7, 7, 7, 5, 7, 5, 3};
    Picture picture(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i) picture[i] = tile[i % tile.size()];
    return picture;
}

// Bands of 1,000 pixels, then one separating pixel and 253 pixels of colour 5 at the end:
// the separator leaves no run open, so the last 253 pixels are the stream's last item, one
// run of 253 that ends exactly at pixel 64,000.
Picture run253AtTheEndPicture() {
    Picture picture = stripesPicture(1000, {3, 9, 200});
    std::fill(picture.end() - 253, picture.end(), 5);
    picture[kPixelCount - 254] = 17;
    return picture;
}

// Palette values up to 255, so every kind of carry and loss of the packing sums occurs.
Palette paletteAbove63() {
    Palette palette{};
    for (std::size_t i = 0; i < kPaletteSize; ++i)
        palette[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
    return palette;
}

struct PictureCase {
    const char* name;
    std::function<TestImage()> image;
    // The sample behind the picture: DIBCOM then reads samples/<sample>.bmp, PIXCOM .raw.
    const char* sample = nullptr;
    std::optional<std::size_t> compressedSize{};  // when the size is the point of the picture
    std::optional<std::uint8_t> lastByte{};       // of the compressed file, likewise
};

// How gtest (and so ctest's list) shows a case: by its name, not as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

TestImage sampleImage(const char* sample) {
    return splitRawImage(sampleFile(std::string(sample) + ".raw"));
}

const PictureCase kPictures[] = {
    {.name = "OneColour", .image = [] { return withRamp(singleColourPicture(7)); },
     .compressedSize = 1'364},
    {.name = "OneColourIndex0", .image = [] { return withRamp(singleColourPicture(0)); },
     .compressedSize = 1'364},
    {.name = "OneFreeIndex", .image = [] { return withRamp(oneFreeIndexPicture()); }},
    // N = 128 and no two neighbours equal: 64,000 literals, the largest file there is, whose
    // last byte lies at FF57h = 100h + 65,112 - 1.
    {.name = "Literals128Colours", .image = [] { return withRamp(colourCyclePicture(128)); },
     .compressedSize = 65'112},
    {.name = "Runs128Colours",
     .image =
         [] {
             Picture picture(kPixelCount);
             for (std::size_t i = 0; i < kPixelCount; ++i)
                 picture[i] = static_cast<std::uint8_t>((i / 333) % 128);
             return withRamp(picture);
         }},
    {.name = "Colours129", .image = [] { return withRamp(uncodedStretchesPicture()); }},
    // No index left for an escape code: uncompressed even without /D.
    {.name = "AllColours", .image = [] { return withRamp(colourCyclePicture(256)); },
     .compressedSize = kUncompressedSize},
    {.name = "StripesAcrossRows",
     .image = [] { return withRamp(stripesPicture(1000, {3, 9, 200})); }},
    {.name = "RunLengthLadder", .image = [] { return withRamp(runLengthLadderPicture()); }},
    {.name = "EncoderCorners", .image = [] { return withRamp(encoderCornersPicture()); }},
    // The last pixels, which the encoder's look-ahead treats apart.
    {.name = "EndsWith3Of7",
     .image = [] { return withRamp(withEnding(encoderCornersPicture(), {5, 7, 7, 7})); }},
    {.name = "EndsWith5Of7",
     .image = [] { return withRamp(withEnding(encoderCornersPicture(), {5, 7, 7, 7, 7, 7})); }},
    {.name = "EndsWith8Of7",
     .image =
         [] { return withRamp(withEnding(encoderCornersPicture(), {5, 7, 7, 7, 7, 7, 7, 7, 7})); }},
    {.name = "Run253AtTheEnd", .image = [] { return withRamp(run253AtTheEndPicture()); },
     .lastByte = 253},
    {.name = "Poster", .image = [] { return withRamp(posterPicture()); }},
    {.name = "PaletteAbove63", .image = [] { return TestImage{paletteAbove63(), posterPicture()}; }},
    {.name = "SamplePoster", .image = [] { return sampleImage("poster"); }, .sample = "poster"},
    {.name = "SampleDither", .image = [] { return sampleImage("dither"); }, .sample = "dither"},
};

using Combination = std::tuple<PictureCase, Tool, Variant>;

class ViewerOnPc : public ::testing::TestWithParam<Combination> {};

TEST_P(ViewerOnPc, ShowsThePictureInItsPalette) {
    const auto& [picture, tool, variant] = GetParam();
    TestImage image = picture.image();
    Bytes input;
    if (picture.sample != nullptr) {
        input = sampleFile(std::string(picture.sample) + (tool == Tool::Pixcom ? ".raw" : ".bmp"));
    } else if (tool == Tool::Pixcom) {
        input = joinRawImage(image);
    } else {
        input = bmpFileOf(image);
        image = throughBmp(image);
    }

    const Bytes viewer = makeViewer(tool, variant, input);
    ASSERT_FALSE(viewer.empty());
    if (variant == Variant::Uncompressed) {
        EXPECT_EQ(viewer.size(), kUncompressedSize);
    } else {
        if (picture.compressedSize) {
            EXPECT_EQ(viewer.size(), *picture.compressedSize);
        }
        if (picture.lastByte) {
            EXPECT_EQ(viewer.back(), *picture.lastByte);
        }
    }
    EXPECT_TRUE(showsPicture(viewer, image));
}

// The reader of the format and the emulated PC are independent: the picture that one decodes
// from the file must be the screen that the other shows, palette included.
TEST_P(ViewerOnPc, ReadsAsTheScreenShowsIt) {
    const auto& [picture, tool, variant] = GetParam();
    const Bytes input = picture.sample != nullptr
                            ? sampleFile(std::string(picture.sample) +
                                         (tool == Tool::Pixcom ? ".raw" : ".bmp"))
                            : (tool == Tool::Pixcom ? joinRawImage(picture.image())
                                                    : bmpFileOf(picture.image()));
    const Bytes viewer = makeViewer(tool, variant, input);
    ASSERT_FALSE(viewer.empty());
    const ViewerReading reading = readViewerExecutable(viewer);
    EXPECT_TRUE(reading.asWritten()) << reading.fieldProblem << " " << reading.differingOffsets.size()
                                     << " bytes differ";
    EXPECT_EQ(reading.variant == ViewerVariant::Uncompressed, viewer.size() == kUncompressedSize);
    const pc::RunResult run = pc::runViewer(viewer, testing::patientLimits());
    ASSERT_TRUE(pc::behavedAsViewer(run)) << pc::whyNotViewer(run);
    EXPECT_TRUE(std::equal(reading.pixels.begin(), reading.pixels.end(), run.screen.begin()));
    EXPECT_TRUE(std::equal(reading.palette.begin(), reading.palette.end(), run.dac.begin()));
}

std::string combinationName(const ::testing::TestParamInfo<Combination>& info) {
    const auto& [picture, tool, variant] = info.param;
    return std::string(picture.name) + (tool == Tool::Pixcom ? "_Pixcom" : "_Dibcom") +
           (variant == Variant::Compressed ? "_Compressed" : "_SlashD");
}

INSTANTIATE_TEST_SUITE_P(Pictures, ViewerOnPc,
                         ::testing::Combine(::testing::ValuesIn(kPictures),
                                            ::testing::Values(Tool::Pixcom, Tool::Dibcom),
                                            ::testing::Values(Variant::Compressed,
                                                              Variant::Uncompressed)),
                         combinationName);

// The values the DAC ends up with for palette bytes above 63, worked out by hand, so that the
// expectation of the table above rests on more than one way of computing it.
TEST(PaletteAbove63, ReachesTheDacAsThePackingSumsLeaveIt) {
    Palette palette = rampPalette();
    const std::uint8_t groups[3][4] = {
        {0, 255, 0, 0},  // 255 spills its top bits onto the value before it: 3, 63, 0, 0
        {64, 0, 0, 0},   // 64 loses its seventh bit: 0, 0, 0, 0
        {0, 64, 0, 0},   // 64 in second place carries 1 into the first: 1, 0, 0, 0
    };
    for (std::size_t g = 0; g < 3; ++g) std::copy_n(groups[g], 4, palette.begin() + 4 * g);
    const std::uint8_t shown[12] = {3, 63, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

    for (const Variant variant : {Variant::Compressed, Variant::Uncompressed}) {
        const Bytes viewer =
            makeViewer(Tool::Pixcom, variant, joinRawImage({palette, posterPicture()}));
        const pc::RunResult run = pc::runViewer(viewer, testing::patientLimits());
        EXPECT_TRUE(std::equal(std::begin(shown), std::end(shown), run.dac.begin()));
        EXPECT_TRUE(showsPicture(run, {palette, posterPicture()}));
    }
}

// The check itself must be able to fail: real outputs, spoilt in the ways a faulty writer
// could spoil them, must each be caught, and for the right reason.
struct SpoiltCase {
    const char* name;
    Variant variant;
    std::function<void(Bytes&)> spoil;
    const char* reason;  // part of the failure message
};

void setPaletteAddress(Bytes& viewer, std::uint16_t address) {
    viewer[viewer::kViewerHead.size()] = static_cast<std::uint8_t>(address);
    viewer[viewer::kViewerHead.size() + 1] = static_cast<std::uint8_t>(address >> 8);
}

// The key wait of the tail becomes two NOPs.
void skipKeyWait(Bytes& viewer) {
    const auto tail = std::search(viewer.begin(), viewer.end(), viewer::kViewerTail.begin(),
                                  viewer::kViewerTail.end());
    ASSERT_NE(tail, viewer.end());
    tail[2] = 0x90;
    tail[3] = 0x90;
}

// A viewer that reads past the end of its file shows memory that nobody wrote: on a real PC,
// garbage. The emulated PC says so before it compares any pixel.
const SpoiltCase kSpoilt[] = {
    {"PaletteOffsetOfTheOtherVariant", Variant::Compressed,
     [](Bytes& v) { setPaletteAddress(v, viewer::kPaletteAddressUncompressed); },
     "bytes past the end of the program, first at 1000:0836: the file is truncated"},
    {"PaletteOffsetOneByteOff", Variant::Compressed,
     [](Bytes& v) { setPaletteAddress(v, viewer::kPaletteAddressCompressed + 1); },
     "bytes past the end of the program, first at 1000:0836: the file is truncated"},
    {"PaletteOffsetOfTheOtherVariantSlashD", Variant::Uncompressed,
     [](Bytes& v) { setPaletteAddress(v, viewer::kPaletteAddressCompressed); },
     "read 43 bytes past the end of the program, first at 1000:FE2D: the file is truncated"},
    {"TruncatedByTheLastByte", Variant::Compressed, [](Bytes& v) { v.pop_back(); },
     "read 1 byte past the end of the program, first at 1000:0835: the file is truncated"},
    {"TruncatedToHalf", Variant::Compressed, [](Bytes& v) { v.resize(v.size() / 2); },
     "bytes past the end of the program, first at 1000:049B: the file is truncated"},
    {"TruncatedByTheLastPixelSlashD", Variant::Uncompressed, [](Bytes& v) { v.pop_back(); },
     "read 1 byte past the end of the program, first at 1000:FE2C: the file is truncated"},
    {"NeverWaitsForAKey", Variant::Compressed, skipKeyWait, "never waited for a key"},
    {"NeverWaitsForAKeySlashD", Variant::Uncompressed, skipKeyWait, "never waited for a key"},
};

void PrintTo(const SpoiltCase& c, std::ostream* os) { *os << c.name; }

class SpoiltViewer : public ::testing::TestWithParam<SpoiltCase> {};

TEST_P(SpoiltViewer, IsCaught) {
    const SpoiltCase& c = GetParam();
    const Bytes sample = sampleFile("poster.raw");
    Bytes viewer = makeViewer(Tool::Pixcom, c.variant, sample);
    ASSERT_TRUE(showsPicture(viewer, splitRawImage(sample)));  // unspoilt, it passes

    c.spoil(viewer);
    const ::testing::AssertionResult shown = showsPicture(viewer, splitRawImage(sample));
    EXPECT_FALSE(shown);
    EXPECT_NE(std::string(shown.message()).find(c.reason), std::string::npos) << shown.message();
}

std::string spoiltName(const ::testing::TestParamInfo<SpoiltCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, SpoiltViewer, ::testing::ValuesIn(kSpoilt), spoiltName);

}  // namespace
}  // namespace lumacoil::e2e
