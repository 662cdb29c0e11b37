// The viewer-executable reader on files the writer made and on files spoilt in every way a
// file from elsewhere might be.
#include "codec/viewer_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/signature.hpp"
#include "core/run_sequence.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/pictures.hpp"
#include "profiles/pixcom_profile.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;

Bytes viewerOf(const testing::Picture& picture, bool compressed) {
    testing::FakeHost host(compressed ? "P.RAW" : "P.RAW /D");
    host.putFile("P.RAW", testing::rawImageFile(testing::rampPalette(), picture));
    EXPECT_EQ(runTool(kPixcomProfile, host), 0);
    return host.file("P.COM");
}

TEST(PaletteUnpacking, UndoesThePackingAsTheViewerDoes) {
    PackedPalette packed{};
    const std::uint8_t groups[3][3] = {{0x29, 0x47, 0xA8}, {0xFF, 0xFF, 0xFF}, {0x0F, 0xF0, 0x00}};
    for (std::size_t g = 0; g < 3; ++g) std::copy_n(groups[g], 3, packed.begin() + 3 * g);
    const Palette palette = unpackPalette(packed);
    const std::uint8_t expected[12] = {10, 20, 30, 40, 63, 63, 63, 63, 3, 63, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), palette.begin()));
    EXPECT_EQ(unpackPalette(packPalette(testing::rampPalette())), testing::rampPalette());
}

TEST(ViewerReader, ReadsWhatTheWriterWrote) {
    const testing::Picture picture = testing::posterPicture();
    for (const bool compressed : {true, false}) {
        const Bytes file = viewerOf(picture, compressed);
        const ViewerReading reading = readViewerExecutable(file);
        EXPECT_TRUE(reading.asWritten()) << reading.fieldProblem;
        EXPECT_EQ(reading.variant, compressed ? ViewerVariant::Compressed : ViewerVariant::Uncompressed);
        EXPECT_EQ(reading.fileSize, file.size());
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reading.pixels.begin()));
        EXPECT_EQ(reading.palette, testing::rampPalette());
        EXPECT_EQ(reading.signatureText.substr(0, kSignatureTechnology.size()), kSignatureTechnology);
        EXPECT_EQ(reading.signatureText.size(), kSignatureTextLength - 1);
        if (compressed) {
            EXPECT_EQ(reading.escapeTable.size(), reading.escapeCount);
            EXPECT_EQ(kEscapeTableOffset + 2 * reading.escapeCount + reading.streamLength, file.size());
            EXPECT_EQ(reading.streamBytesDecoded, reading.streamLength);
        }
    }
}

struct Spoilt {
    const char* name;
    void (*spoil)(Bytes&);
    PictureDecoding decoding;
    std::vector<std::size_t> differing;
    const char* fieldProblem;  // part of it; "" for none
};

void PrintTo(const Spoilt& s, std::ostream* out) { *out << s.name; }

const Spoilt kSpoilt[] = {
    {"Empty", [](Bytes& f) { f.clear(); }, PictureDecoding::NotDecoded, {}, "ends before its palette"},
    {"CutInTheCode", [](Bytes& f) { f.resize(100); }, PictureDecoding::NotDecoded, {}, "palette"},
    {"CutInTheTable", [](Bytes& f) { f.resize(kEscapeTableOffset + 1); }, PictureDecoding::NotDecoded,
     {}, "inside its escape table"},
    // Cut right after the table's last byte: the whole table is read, and no pixel.
    {"CutAfterTheTable",
     [](Bytes& f) { f.resize(kEscapeTableOffset + 2 * std::size_t{f[kEntryCountField]}); },
     PictureDecoding::Truncated, {}, ""},
    {"CutInTheStream", [](Bytes& f) { f.resize(900); }, PictureDecoding::Truncated, {}, ""},
    {"TrailingBytes", [](Bytes& f) { f.push_back(0); f.push_back(0); }, PictureDecoding::TrailingBytes,
     {}, ""},
    {"EntryCountZero", [](Bytes& f) { f[kEntryCountField] = 0; }, PictureDecoding::NotDecoded, {},
     "N = 0"},
    {"TableLengthNotTwiceN", [](Bytes& f) { f[kTableLengthField] ^= 2; }, PictureDecoding::NotDecoded,
     {}, "2N ="},
    {"CodeByteChanged", [](Bytes& f) { f[5] = 0x90; f[140] = '!'; }, PictureDecoding::Complete,
     {5, 140}, ""},
};

class SpoiltViewerFile : public ::testing::TestWithParam<Spoilt> {};

TEST_P(SpoiltViewerFile, IsReadForWhatItIs) {
    const Spoilt& s = GetParam();
    Bytes file = viewerOf(testing::posterPicture(), true);
    s.spoil(file);
    const ViewerReading reading = readViewerExecutable(file);
    EXPECT_EQ(reading.decoding, s.decoding);
    if (!s.differing.empty()) {
        EXPECT_EQ(reading.differingOffsets, s.differing);
    }
    if (*s.fieldProblem == '\0') {
        EXPECT_EQ(reading.fieldProblem, "");
    } else {
        EXPECT_NE(reading.fieldProblem.find(s.fieldProblem), std::string::npos) << reading.fieldProblem;
    }
    EXPECT_FALSE(reading.asWritten());
}

INSTANTIATE_TEST_SUITE_P(ViewerReader, SpoiltViewerFile, ::testing::ValuesIn(kSpoilt),
                         [](const ::testing::TestParamInfo<Spoilt>& p) { return std::string(p.param.name); });

// Files against the project's writer: the credit sentence is no part of the code and layout,
// and a file is a viewer as the tools write one only if writing its picture again gives it
// back, byte for byte.
std::size_t signatureOf(bool compressed) {
    return compressed ? kCompressedSignatureOffset : kUncompressedSignatureOffset;
}

// The offset of the first run's count byte in a compressed file, walking the stream item by
// item as the viewer does (a count byte may equal an escape code).
std::size_t firstRunCount(const Bytes& file) {
    const ViewerReading reading = readViewerExecutable(file);
    std::array<bool, 256> isCode{};
    for (const EscapeEntry& entry : reading.escapeTable) isCode[entry.escapeCode] = true;
    std::size_t at = kEscapeTableOffset + 2 * reading.escapeCount;
    while (!isCode[file[at]]) ++at;
    return at + 1;
}

struct AgainstWriter {
    const char* name;
    bool compressed;
    void (*change)(Bytes&, bool compressed);
    bool asWritten;
    bool creditIsOurs;
    std::vector<std::size_t> differing;  // relative to the signature block's offset
    // Where writing the picture again first differs, if no layout byte does; SIZE_MAX: somewhere
    // in the stream.
    std::optional<std::size_t> firstDifference{};
    std::size_t bytesAfterPicture = 0;
};

void PrintTo(const AgainstWriter& c, std::ostream* out) { *out << c.name; }

void anotherCredit(Bytes& file, bool compressed) {
    const std::string credit = "Viewer by another maker, who writes the same bytes as this project.   ";
    ASSERT_EQ(credit.size(), kSignatureCredit.size());
    std::copy(credit.begin(), credit.end(),
              file.begin() + static_cast<std::ptrdiff_t>(signatureOf(compressed) + kSignatureCreditOffset));
}

constexpr std::size_t kCreditEnd = kSignatureCreditOffset + kSignatureCredit.size();

const AgainstWriter kAgainstWriter[] = {
    {"AnotherCreditCompressed", true, anotherCredit, true, false, {}},
    {"AnotherCreditUncompressed", false, anotherCredit, true, false, {}},
    // The length byte, the opening and the revision stay layout.
    {"LengthByte", true, [](Bytes& f, bool c) { f[signatureOf(c)] ^= 1; }, false, true, {0}},
    {"OpeningLastCharacter", false,
     [](Bytes& f, bool c) { f[signatureOf(c) + kSignatureCreditOffset - 1] ^= 1; }, false, true,
     {kSignatureCreditOffset - 1}},
    {"RevisionFirstCharacter", true, [](Bytes& f, bool c) { f[signatureOf(c) + kCreditEnd] ^= 1; },
     false, true, {kCreditEnd}},
    {"CreditAndRevision", true,
     [](Bytes& f, bool c) {
         anotherCredit(f, c);
         f[signatureOf(c) + kSignatureTextLength - 1] ^= 1;
     },
     false, false, {kSignatureTextLength - 1}},
    // The same picture, the table's first two entries swapped: the viewer shows it alike.
    {"TableEntriesSwapped", true,
     [](Bytes& f, bool) {
         std::swap_ranges(f.begin() + kEscapeTableOffset, f.begin() + kEscapeTableOffset + 2,
                          f.begin() + kEscapeTableOffset + 2);
     },
     false, true, {}, kEscapeTableOffset},
    // The same pixels, the first run split in two: a stream the writer never makes.
    {"RunSplitInTwo", true,
     [](Bytes& f, bool) {
         const std::size_t count = firstRunCount(f);
         ASSERT_GE(f[count], 4);
         f[count] = static_cast<std::uint8_t>(f[count] - 2);
         const std::uint8_t split[] = {f[count - 1], 2};
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(count + 1), std::begin(split), std::end(split));
     },
     false, true, {}, SIZE_MAX},
    {"BytesAfterTheStream", true, [](Bytes& f, bool) { f.insert(f.end(), {0, 0, 0}); }, false, true,
     {}, std::nullopt, 3},
    {"ByteAfterThePixels", false, [](Bytes& f, bool) { f.push_back(0x55); }, false, true, {},
     std::nullopt, 1},
};

class ViewerAgainstWriter : public ::testing::TestWithParam<AgainstWriter> {};

TEST_P(ViewerAgainstWriter, IsAViewerOnlyIfTheWriterGivesItBack) {
    const AgainstWriter& c = GetParam();
    const Bytes original = viewerOf(testing::posterPicture(), c.compressed);
    Bytes file = original;
    c.change(file, c.compressed);
    const ViewerReading reading = readViewerExecutable(file);
    EXPECT_EQ(reading.asWritten(), c.asWritten);
    EXPECT_EQ(reading.creditIsOurs, c.creditIsOurs) << reading.credit;
    EXPECT_EQ(reading.credit.size(), kSignatureCredit.size());
    std::vector<std::size_t> differing;
    for (const std::size_t at : c.differing) differing.push_back(signatureOf(c.compressed) + at);
    EXPECT_EQ(reading.differingOffsets, differing);
    EXPECT_TRUE(std::equal(reading.pixels.begin(), reading.pixels.end(),
                           readViewerExecutable(original).pixels.begin()));
    if (!differing.empty()) {
        EXPECT_EQ(reading.firstDifferenceFromRewrite, differing.front());  // the writer's code too
    } else if (c.firstDifference == SIZE_MAX) {
        ASSERT_TRUE(reading.firstDifferenceFromRewrite);
        EXPECT_GT(*reading.firstDifferenceFromRewrite, kEscapeTableOffset + 2 * reading.escapeCount);
    } else {
        EXPECT_EQ(reading.firstDifferenceFromRewrite, c.firstDifference);
    }
    EXPECT_EQ(reading.bytesAfterPicture, c.bytesAfterPicture);
}

INSTANTIATE_TEST_SUITE_P(ViewerReader, ViewerAgainstWriter, ::testing::ValuesIn(kAgainstWriter),
                         [](const ::testing::TestParamInfo<AgainstWriter>& p) { return std::string(p.param.name); });

// A last run past pixel 64,000 is stored in full by the viewer; the reader says so.
TEST(ViewerReader, SaysWhenTheLastRunOverruns) {
    Bytes file = viewerOf(testing::singleColourPicture(7), true);
    ASSERT_GE(file.size(), 2U);
    file.back() = 255;  // the last count, one run of 253 made longer
    const ViewerReading reading = readViewerExecutable(file);
    EXPECT_EQ(reading.decoding, PictureDecoding::Overrun);
    EXPECT_EQ(reading.pixelsDecoded, kPixelCount);
}

}  // namespace
}  // namespace lumacoil
