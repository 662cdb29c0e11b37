// convertBmpToRaw on the fake host: which BMP files are converted and which are refused with
// which result, the raw image it writes, the stops of a file too short, the memory check,
// failed writes, and the temporary name when the derived one is taken.
#include "bmp/bmp_import.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/file_names.hpp"
#include "tests/bmp/bmp_fixtures.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::FakeHost;
using testing::Fault;
using testing::OperationKind;
using testing::bmp::BmpFixture;
using testing::bmp::kFixturePixelOffset;
using testing::bmp::kWellFormedSize;
using testing::bmp::makeBmp;

// Each test lays out files in an in-memory FakeHost, runs one conversion through convert, then
// compares the returned Conversion with what the host recorded: file contents, console text, open
// files, free memory and the ordered log of operations. Faults are planted by position in that
// log, so several tests depend on the order of calls: open the BMP, create the temporary file,
// three reads, then two writes. A format or memory refusal comes back as a result with files still
// open, whereas a read that fails ends the run as a stop and yields no result.
constexpr std::size_t kPool = 256 * 1024;

// A run gives either a result or a stop. With a result, exitCode stays 0 even when the result is a
// failure such as WriteFailed; with a stop, result stays empty because its assignment is never
// reached.
struct Conversion {
    std::optional<BmpImportResult> result;  // none when the run ended in the I/O error stop
    int exitCode = 0;                       // the stop's error number, else 0
    std::string tempName;                   // as convertBmpToRaw left it
};

// derivedName does not follow bmpName: a test that passes only another BMP name still asks for
// SUNSET.TMP. The TheInputItself case relies on this to make the two names collide.
Conversion convert(FakeHost& host, const std::string& bmpName = "SUNSET.BMP",
                   const std::string& derivedName = "SUNSET.TMP") {
    Conversion done;
    // convertBmpToRaw both reads and changes this name, so it works on the copy in done. That is
    // how a test sees a numbered replacement, or an empty name when no file was made.
    done.tempName = derivedName;
    dos::Runtime run(host);
    done.exitCode = run.execute([&](dos::Runtime& r) {
        // Reached only if the conversion returns. The 0 returned after it keeps a stop's number,
        // the only other value execute hands back here, distinct from an ordinary result.
        done.result = convertBmpToRaw(r, bmpName, done.tempName);
        return 0;
    });
    return done;
}

// Names each case of a table after its `name`.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& c) {
    return c.param.name;
}

// Copies a slice so that two ranges can be compared as whole vectors. There is no range check: at
// + count must not exceed the size, which is why the raw image's size is asserted before slices
// are taken from it.
Bytes bytesAt(const Bytes& bytes, std::size_t at, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// --- The outcome of every kind of BMP file --------------------------------------------------

struct OutcomeCase {
    const char* name;
    BmpFixture fixture;
    std::optional<BmpImportResult> result;  // none: the I/O error stop
    const char* report = "";                // the stop's report line
};

// GoogleTest prints a parameter with this operator when a case fails; without it the report would
// be a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) { return out << c.name; }

class BmpOutcome : public ::testing::TestWithParam<OutcomeCase> {};

// The three branches are the three ways a run can end: a stop, a conversion and a refusal. They
// differ in what is left behind, so a change to the converter's cleanup shows up here even when
// its result stays right.
TEST_P(BmpOutcome, GivesItsResultAndLeavesTheFilesAsItShould) {
    const OutcomeCase& c = GetParam();
    FakeHost host("", kPool);
    host.putFile("SUNSET.BMP", makeBmp(c.fixture));
    const Conversion done = convert(host);

    // Both sides are optional, so this also fails when a run stops where a result was due, or
    // returns a result where a stop was due.
    EXPECT_EQ(done.result, c.result);
    EXPECT_EQ(done.tempName, "SUNSET.TMP");
    // The temporary file is created before the header is read, so it must exist in every case,
    // including the stops and the refusals.
    ASSERT_TRUE(host.hasFile("SUNSET.TMP"));
    if (!c.result) {
        EXPECT_EQ(done.exitCode, 100);
        EXPECT_EQ(host.console(), std::string(c.report) + "\r\n");
        // All three reads come before the first write, so even a file that is a single byte short
        // of its pixels leaves the temporary file empty rather than partly filled.
        EXPECT_TRUE(host.file("SUNSET.TMP").empty());
        return;
    }
    EXPECT_EQ(host.console(), "");
    if (*c.result == BmpImportResult::Converted) {
        EXPECT_EQ(host.file("SUNSET.TMP").size(), kRawImageSize);
        EXPECT_EQ(host.openFileCount(), 0u);
        // The largest free block equals the whole pool only if both buffers were given back.
        EXPECT_EQ(host.largestFreeBlock(), static_cast<std::int32_t>(kPool));
    } else {
        // Refused after the header: both files still open, both buffers still held, nothing
        // written; the run ends at once and the process gives them back.
        EXPECT_TRUE(host.file("SUNSET.TMP").empty());
        EXPECT_EQ(host.openFileCount(), 2u);
        // Two buffers of 64,000 bytes are still held, so 262,144 - 128,000 = 134,144 bytes must
        // remain in one piece.
        EXPECT_EQ(host.largestFreeBlock(), static_cast<std::int32_t>(kPool - 128000));
    }
}

constexpr auto kConverted = BmpImportResult::Converted;
constexpr auto kUnsupported = BmpImportResult::UnsupportedFormat;
constexpr auto kInvalid = BmpImportResult::InvalidBmp;

// The offsets follow from the layout: 54 header bytes + 256 x 4 table bytes = 1078, so 1077 is one
// too few, both as a pixel offset and as a file length. Width 65856 is 65536 + 320 and would pass
// if only its low 16 bits were compared. The last digit in a stop's report tells which read ran
// out: 1 the header, 2 the colour table, 3 the pixels. The header must be whole before its
// signature is judged, so 53 bytes stop either way. Designated fields must keep BmpFixture's
// order.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpOutcome,
    ::testing::Values(
        OutcomeCase{"WellFormed", {}, kConverted},
        OutcomeCase{"ExtraBytesAfterThePixels", {.length = kWellFormedSize + 500}, kConverted},
        // Laid out otherwise than the converter reads: refused, not shown garbled.
        OutcomeCase{"Rle8Compression", {.compression = 1}, kUnsupported},
        OutcomeCase{"Header124Bytes", {.infoHeaderSize = 124}, kUnsupported},
        OutcomeCase{"PixelsAt1162", {.pixelOffset = 1162}, kUnsupported},
        OutcomeCase{"PixelsAt1077", {.pixelOffset = 1077}, kUnsupported},
        // Not 320 x 200 x 8 bottom-up.
        OutcomeCase{"TopDownHeightMinus200", {.height = -200}, kUnsupported},
        OutcomeCase{"Width640", {.width = 640}, kUnsupported},
        OutcomeCase{"Height480", {.height = 480}, kUnsupported},
        OutcomeCase{"Bits24", {.bitsPerPixel = 24}, kUnsupported},
        OutcomeCase{"Width65856WhoseLowHalfIs320", {.width = 320 + 65536}, kUnsupported},
        OutcomeCase{"Bm640x480", {.width = 640, .height = 480}, kUnsupported},
        // The signature is judged first.
        OutcomeCase{"SignatureBA", {.signature1 = 0x41}, kInvalid},
        OutcomeCase{"SignatureBAWith640x480Rle8",
                    {.signature1 = 0x41, .width = 640, .height = 480, .compression = 1}, kInvalid},
        OutcomeCase{"SignatureXM", {.signature0 = 0x58}, kInvalid},
        // Too short for the fixed layout: the stop at the read that runs out.
        OutcomeCase{"Only53Bytes", {.length = 53}, std::nullopt, "Runtime error 100 at 0003:0001."},
        OutcomeCase{"Only53BytesOfNoBmp", {.signature0 = 0, .length = 53}, std::nullopt,
                    "Runtime error 100 at 0003:0001."},
        OutcomeCase{"ShortOfTheColourTable", {.length = 1077}, std::nullopt,
                    "Runtime error 100 at 0003:0002."},
        OutcomeCase{"ShortOfThePixels", {.length = kWellFormedSize - 1}, std::nullopt,
                    "Runtime error 100 at 0003:0003."}),
    caseName<OutcomeCase>);

// --- What the raw image holds ---------------------------------------------------------------

TEST(BmpRawImage, HoldsTheRowsTopFirstAndThePaletteInDacValues) {
    // Row order and palette conversion are checked apart from each other. The palette changes both
    // in size, from four bytes an entry to three, and in channel order, from blue-green-red to
    // red-green-blue, so entry 1 moves from BMP offset 58 to raw offset 3.
    FakeHost host;
    const Bytes bmp = makeBmp();
    host.putFile("SUNSET.BMP", bmp);
    ASSERT_EQ(convert(host).result, BmpImportResult::Converted);
    const Bytes& raw = host.file("SUNSET.TMP");
    ASSERT_EQ(raw.size(), kRawImageSize);

    // The BMP stores the bottom row first.
    EXPECT_EQ(bytesAt(raw, kPaletteSize, 320), bytesAt(bmp, kWellFormedSize - 320, 320));
    // Raw row 199 starts at 768 + 199 x 320 = 64448 and must be the first row stored in the BMP,
    // at 1078.
    EXPECT_EQ(bytesAt(raw, kPaletteSize + 199 * 320, 320), bytesAt(bmp, kFixturePixelOffset, 320));
    // Stored row s begins with the byte s, so raw row 0 begins with 199 and raw row 199 with 0; a
    // row that is swapped or repeated cannot match. ASSERT stops at the first bad row instead of
    // reporting up to 200 of them.
    for (std::size_t row = 0; row < 200; ++row) {
        ASSERT_EQ(bytesAt(raw, kPaletteSize + row * 320, 320),
                  bytesAt(bmp, kFixturePixelOffset + (199 - row) * 320, 320))
            << "row " << row;
    }

    // Blue FF, green 80, red 03, reserved 77: red 0, green 32, blue 63 (no rounding).
    EXPECT_EQ(bytesAt(raw, 3, 3), (Bytes{0, 32, 63}));
    // Entry i stays entry i; grey level 255 is 63, 4 is 1, 3 is 0.
    EXPECT_EQ(bytesAt(raw, 3 * 255, 3), (Bytes{63, 63, 63}));
    // 4 >> 2 = 1 is the smallest level that is not black; 3 >> 2 = 0 just below it shows that the
    // low two bits are dropped.
    EXPECT_EQ(bytesAt(raw, 3 * 4, 3), (Bytes{1, 1, 1}));
    EXPECT_EQ(bytesAt(raw, 3 * 3, 3), (Bytes{0, 0, 0}));
    // 130 / 4 = 32.5 is cut to 32. The entry lies at raw offset 390, past what an 8-bit offset
    // could reach.
    EXPECT_EQ(bytesAt(raw, 3 * 130, 3), (Bytes{32, 32, 32}));
}

// The reads add up to 54 + 1024 + 64000 = 65078, so the 10 extra bytes of this BMP are never asked
// for. The writes add up to 768 + 64000 = 64768, the whole raw image.
TEST(BmpRawImage, IsReadAndWrittenInFiveWholeBlocks) {
    FakeHost host;
    host.putFile("SUNSET.BMP", makeBmp({.length = kWellFormedSize + 10}));
    ASSERT_EQ(convert(host).result, BmpImportResult::Converted);
    std::vector<std::pair<OperationKind, std::size_t>> transfers;
    // Opening, creating and closing are also in the log; only transfers are kept, in the order
    // they were made.
    for (const auto& op : host.operations) {
        if (op.kind == OperationKind::Read || op.kind == OperationKind::Write) {
            transfers.emplace_back(op.kind, op.size);
        }
    }
    const std::vector<std::pair<OperationKind, std::size_t>> expected{
        {OperationKind::Read, 54},    {OperationKind::Read, 1024}, {OperationKind::Read, 64000},
        {OperationKind::Write, 768}, {OperationKind::Write, 64000}};
    EXPECT_EQ(transfers, expected);
}

// The expected bytes come from files on disk and not from makeBmp, so an error shared by the
// fixture and the tests above would still be noticed here.
TEST(BmpRawImage, TheSampleBmpsBecomeTheSampleRawImages) {
    // samples/ holds each picture twice, both written by scripts/make-samples on its own.
    for (const char* sample : {"poster", "dither"}) {
        const std::string base = sample;
        FakeHost host;
        host.putFile("SAMPLE.BMP", testing::sampleBytes(base + ".bmp"));
        ASSERT_EQ(convert(host, "SAMPLE.BMP", "SAMPLE.TMP").result, BmpImportResult::Converted);
        EXPECT_EQ(host.file("SAMPLE.TMP"), testing::sampleBytes(base + ".raw")) << sample;
    }
}

// --- Files that cannot be reached -----------------------------------------------------------

TEST(BmpAccess, AMissingBmpIsResultOneWithTheTemporaryFileMadeForTheFrontEndToRemove) {
    FakeHost host;
    const Conversion done = convert(host);
    EXPECT_EQ(done.result, BmpImportResult::AccessFailed);
    // Both operations are made; the name tells the front end which file to remove.
    EXPECT_EQ(done.tempName, "SUNSET.TMP");
    EXPECT_TRUE(host.hasFile("SUNSET.TMP"));
}

// The BMP exists here but cannot be opened as the converter asks. A read-only file is refused just
// like a directory, so being readable is not enough.
TEST(BmpAccess, ADirectoryOrReadOnlyFileInPlaceOfTheBmpIsResultOne) {
    for (const bool directory : {true, false}) {
        FakeHost host;
        if (directory) {
            host.putDirectory("SUNSET.BMP");
        } else {
            host.putFile("SUNSET.BMP", makeBmp());
            host.putReadOnly("SUNSET.BMP");
        }
        EXPECT_EQ(convert(host).result, BmpImportResult::AccessFailed) << directory;
    }
}

TEST(BmpAccess, ATemporaryFileThatCannotBeCreatedIsResultOneAndNamesNoFile) {
    FakeHost host;
    host.putFile("SUNSET.BMP", makeBmp());
    host.fault = Fault{1, dos::kWriteProtected};  // 0 opens the BMP, 1 creates the temporary
    const Conversion done = convert(host);
    // Confirms that the fault struck the creation of the temporary file. If the order of
    // operations changes, this fails first and points at the index in the fault.
    EXPECT_EQ(host.operations.at(1).kind, OperationKind::CreateNew);
    EXPECT_EQ(done.result, BmpImportResult::AccessFailed);
    // Emptied because no file was made: a caller that removes the file named here must not be
    // given a name that it does not own.
    EXPECT_EQ(done.tempName, "");
    // A taken name leads to the next candidate, but a drive error ends the search at once. The
    // count also shows that the opened BMP is not closed on this path.
    EXPECT_EQ(host.operations.size(), 2u);  // no other name is tried after a drive error
}

// --- Memory ---------------------------------------------------------------------------------

TEST(BmpMemory, NeedsRoomForTwoPixelBuffersBeforeTakingEither) {
    struct Case {
        std::size_t pool;
        BmpImportResult result;
    };
    // Two buffers of 64,000 bytes need exactly 128,000, so the pools lie one byte either side of
    // the limit.
    for (const Case c : {Case{127999, BmpImportResult::InsufficientMemory},
                         Case{128000, BmpImportResult::Converted}}) {
        FakeHost host("", c.pool);
        host.putFile("SUNSET.BMP", makeBmp());
        EXPECT_EQ(convert(host).result, c.result) << c.pool;
        // Short of memory: both files open, the temporary one empty, nothing allocated.
        const bool refused = c.result == BmpImportResult::InsufficientMemory;
        EXPECT_EQ(host.openFileCount(), refused ? 2u : 0u);
        // The same value is right for both outcomes: after a refusal nothing was taken, after a
        // conversion both buffers were released. Taking one buffer before finding no room for the
        // second would leave only 63,999 bytes free at 127,999.
        EXPECT_EQ(host.largestFreeBlock(), static_cast<std::int32_t>(c.pool));
        EXPECT_EQ(host.file("SUNSET.TMP").size(), refused ? 0u : kRawImageSize);
    }
}

// --- Writing the temporary file -------------------------------------------------------------

struct WriteFaultCase {
    const char* name;
    OperationKind kind;  // the operation on the temporary file that fails
    std::size_t nth;     // which of that kind (0: the first)
    Fault fault;         // `at` is filled in
};

std::ostream& operator<<(std::ostream& out, const WriteFaultCase& c) { return out << c.name; }

class BmpWriteFault : public ::testing::TestWithParam<WriteFaultCase> {};

// Write errors are collected and reported as a result at the end, unlike read errors, which stop
// the run. The operation to fail is looked up in a clean run's log, so the cases need not know its
// index.
TEST_P(BmpWriteFault, IsResultFourAfterEveryOperationWasStillMade) {
    const WriteFaultCase& c = GetParam();
    // A clean run first, to find the operation to fail.
    FakeHost clean;
    clean.putFile("SUNSET.BMP", makeBmp());
    ASSERT_EQ(convert(clean).result, BmpImportResult::Converted);
    std::optional<std::size_t> at;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < clean.operations.size(); ++i) {
        const auto& op = clean.operations[i];
        // The && chain raises seen only for operations that match both kind and name, so closing
        // the BMP is not counted. For the second write, nth is 1: the first match compares 0 and
        // moves on, the next compares 1 and sets at.
        if (op.kind == c.kind && op.name == "SUNSET.TMP" && seen++ == c.nth) at = i;
    }
    ASSERT_TRUE(at);

    FakeHost host;
    host.putFile("SUNSET.BMP", makeBmp());
    host.fault = c.fault;
    // Replaces the position that the table left at its default; it must be set before convert
    // runs.
    host.fault->at = *at;
    const Conversion done = convert(host);
    EXPECT_EQ(done.result, BmpImportResult::WriteFailed);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.tempName, "SUNSET.TMP");
    // An equal count means that nothing was skipped after the failure: when the palette write
    // fails, the pixel write and both closes are still made.
    EXPECT_EQ(host.operations.size(), clean.operations.size());
    EXPECT_EQ(host.operations.back().kind, OperationKind::Close);
}

// The two disk-full cases set shortTransfer without an error number, so the converter has to
// notice the short count itself. The others set an error number, and the last one fails only once
// both writes have succeeded.
INSTANTIATE_TEST_SUITE_P(
    Faults, BmpWriteFault,
    ::testing::Values(
        WriteFaultCase{"DiskFullAtThePalette", OperationKind::Write, 0, {.shortTransfer = true}},
        WriteFaultCase{"DiskFullAtThePixels", OperationKind::Write, 1, {.shortTransfer = true}},
        WriteFaultCase{"DriveNotReadyAtThePalette", OperationKind::Write, 0, {.error = 152}},
        WriteFaultCase{"WriteFaultAtThePixels", OperationKind::Write, 1, {.error = 160}},
        WriteFaultCase{"CloseFails", OperationKind::Close, 0, {.error = 160}}),
    caseName<WriteFaultCase>);

TEST(BmpReadFault, ADriveErrorWhileReadingIsTheStopWithThatError) {
    FakeHost host;
    host.putFile("SUNSET.BMP", makeBmp());
    // Operations 0 to 2 are the open, the creation and the header read, so 3 is the colour table.
    // The report gives the same position as a file too short for its table, 0003:0002, but carries
    // the drive's error.
    host.fault = Fault{3, dos::kReadFault};  // the colour-table read
    const Conversion done = convert(host);
    EXPECT_EQ(host.operations.at(3).size, 1024u);
    EXPECT_FALSE(done.result);
    EXPECT_EQ(done.exitCode, 161);
    EXPECT_EQ(host.console(), "Runtime error 161 at 0003:0002.\r\n");
}

// --- A derived temporary name that is taken -------------------------------------------------

TEST(TemporaryName, IsTheDerivedNameThenItsExtensionNumbered) {
    struct Case {
        const char* derived;
        unsigned attempt;
        const char* name;
    };
    // Attempt 0 gives the derived name back unchanged; later ones replace the extension by T and
    // two digits, so 7 becomes T07. Directory and base name, lower case included, are kept.
    for (const Case c : {Case{"SUNSET.TMP", 0, "SUNSET.TMP"}, Case{"SUNSET.TMP", 1, "SUNSET.T01"},
                         Case{"SUNSET.TMP", 42, "SUNSET.T42"}, Case{"SUNSET.TMP", 99, "SUNSET.T99"},
                         Case{"C:\\PICS\\sunset.TMP", 7, "C:\\PICS\\sunset.T07"},
                         Case{"VERYLONG.TMP", 10, "VERYLONG.T10"}}) {
        EXPECT_EQ(temporaryNameCandidate(c.derived, c.attempt), c.name) << c.derived << c.attempt;
    }
    // Never longer than the derived name, so a 79-character one stays within the limit.
    const std::string longest = std::string(67, 'D') + "BASENAME.TMP";
    // 67 + 12 = 79 characters, and T99 is as long as TMP.
    EXPECT_EQ(temporaryNameCandidate(longest, 99).size(), longest.size());
}

struct TakenCase {
    const char* name;
    const char* bmpName;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*arrange)(FakeHost&);
    const char* tempName;  // the file the conversion makes
};

std::ostream& operator<<(std::ostream& out, const TakenCase& c) { return out << c.name; }

class TakenTemporaryName : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenTemporaryName, IsLeftAsItWasAndAFreeNameBesideItIsUsed) {
    const TakenCase& c = GetParam();
    FakeHost host;
    c.arrange(host);
    // Records every file before the run, the input BMP among them. Directories have no content to
    // compare and are left out.
    std::map<std::string, Bytes> before;
    for (const std::string& name : host.names()) {
        if (host.hasFile(name)) before[name] = host.file(name);
    }

    const Conversion done = convert(host, c.bmpName);
    EXPECT_EQ(done.result, BmpImportResult::Converted);
    EXPECT_EQ(done.tempName, c.tempName);
    ASSERT_TRUE(host.hasFile(c.tempName));
    EXPECT_EQ(host.file(c.tempName).size(), kRawImageSize);
    // The input is checked here too, which matters most where the derived name is the input itself
    // or a link to it: creating the temporary file over that name would destroy the picture before
    // it is read.
    for (const auto& [name, content] : before) {
        EXPECT_EQ(host.file(name), content) << name;
    }
}

// In the first four cases attempt 0 is taken and attempt 1 is free, giving T01. In the last one
// attempts 0, 1 and 2 are taken, giving T03.
INSTANTIATE_TEST_SUITE_P(
    Files, TakenTemporaryName,
    ::testing::Values(
        TakenCase{"TheInputItself", "SUNSET.TMP",
                  [](FakeHost& h) { h.putFile("SUNSET.TMP", makeBmp()); }, "SUNSET.T01"},
        TakenCase{"ALinkToTheInput", "SUNSET.BMP",
                  [](FakeHost& h) {
                      h.putFile("SUNSET.BMP", makeBmp());
                      h.putLink("SUNSET.TMP", "SUNSET.BMP");
                  },
                  "SUNSET.T01"},
        TakenCase{"AnUnrelatedFile", "SUNSET.BMP",
                  [](FakeHost& h) {
                      h.putFile("SUNSET.BMP", makeBmp());
                      h.putFile("SUNSET.TMP", Bytes{'k', 'e', 'e', 'p'});
                  },
                  "SUNSET.T01"},
        TakenCase{"ADirectory", "SUNSET.BMP",
                  [](FakeHost& h) {
                      h.putFile("SUNSET.BMP", makeBmp());
                      h.putDirectory("SUNSET.TMP");
                  },
                  "SUNSET.T01"},
        TakenCase{"TheFirstThreeNames", "SUNSET.BMP",
                  [](FakeHost& h) {
                      h.putFile("SUNSET.BMP", makeBmp());
                      for (const char* n : {"SUNSET.TMP", "SUNSET.T01", "SUNSET.T02"}) {
                          h.putFile(n, Bytes{'o', 'l', 'd'});
                      }
                  },
                  "SUNSET.T03"}),
    caseName<TakenCase>);

TEST(TakenTemporaryName, AllHundredNamesTakenIsResultOneWithNoFileMadeOrTouched) {
    FakeHost host;
    host.putFile("SUNSET.BMP", makeBmp());
    for (unsigned k = 0; k < kTemporaryNameAttempts; ++k) {
        // Each blocking file holds its own attempt number, so one that was overwritten, emptied or
        // swapped with another shows up in the final loop.
        host.putFile(temporaryNameCandidate("SUNSET.TMP", k), Bytes{static_cast<std::uint8_t>(k)});
    }
    const std::size_t fileCount = host.names().size();
    const Conversion done = convert(host);
    EXPECT_EQ(done.result, BmpImportResult::AccessFailed);
    // The search ran out without making a file, so there is no name for the caller to remove.
    EXPECT_EQ(done.tempName, "");
    EXPECT_EQ(host.names().size(), fileCount);
    for (unsigned k = 0; k < kTemporaryNameAttempts; ++k) {
        EXPECT_EQ(host.file(temporaryNameCandidate("SUNSET.TMP", k)),
                  Bytes{static_cast<std::uint8_t>(k)});
    }
}

}  // namespace
}  // namespace lumacoil
