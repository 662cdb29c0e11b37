// Whole runs of PIXCOM on the in-memory host: every message, exit code and file left behind.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>

#include "codec/picture.hpp"
#include "core/run_sequence.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/programs.hpp"
#include "profiles/pixcom_profile.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::FakeHost;
using testing::Fault;
using testing::OperationKind;

// Runs the whole tool against a FakeHost that holds the command tail, the files and the console,
// then compares exit code, console text and files with what is expected. Every operation the host
// performs is recorded in order, and faults and interrupts are placed by position in that list.
// Tests that need a certain position therefore make a good run first and search its operations.
// This works only while the second host is set up like the first, as another setup would shift the
// positions.
const std::string kBanner = testing::bannerFor("Lumacoil for Raw Image");

const std::string kUsage =
    "Integrate embedded viewer with image.\r\n"
    "\r\n"
    "Usage:  PIXCOM <image filename> [/D]\r\n"
    "Option: /D  Disable image compression.\r\n"
    "            Use this option when there is negative compression.\r\n";

// A raw image file whose pixel at position i is colourAt(i) and whose palette is a ramp.
template <typename ColourAt>
Bytes rawImageFile(ColourAt colourAt, std::size_t size = kRawImageSize) {
    // Built at full size first and then cut or lengthened, so the loops never write past a short
    // file. A size of 767 loses the last palette byte and all pixels, while 64,769 gains one byte
    // of 0xEE, a value the single-colour picture does not use.
    Bytes file(kRawImageSize);
    // The remainder keeps each palette byte within 0 to 63, the range of a VGA colour component.
    for (std::size_t i = 0; i < kPaletteSize; ++i) file[i] = static_cast<std::uint8_t>(i % 64);
    for (std::size_t i = 0; i < kPixelCount; ++i) file[kPaletteSize + i] = colourAt(i);
    file.resize(size, 0xEE);
    return file;
}

Bytes singleColourFile(std::size_t size = kRawImageSize) {
    return rawImageFile([](std::size_t) -> std::uint8_t { return 7; }, size);
}

Bytes allColoursFile() {
    // The 64,000 pixels make 250 full rounds of 256, so every colour is used.
    return rawImageFile([](std::size_t i) { return static_cast<std::uint8_t>(i % 256); });
}

// The text of a run that succeeds, without the banner. Runs that stop early have to spell out the
// part they reached.
std::string report(const std::string& used, const std::string& unused, const std::string& compression,
                   const std::string& image, const std::string& executable) {
    return "Number of color(s) used:   " + used + "\r\n" +
           "Number of color(s) unused: " + unused + "\r\n\r\n" +
           "Compression: " + compression + "\r\n\r\n" +
           "Embedded viewer has been successfully integrated.\r\n" +
           "Image file:      " + image + "\r\n" +
           "Executable file: " + executable + "\r\n";
}

bool touchedAnyFile(const FakeHost& host) {
    for (const auto& op : host.operations) {
        if (op.kind != OperationKind::Console) return true;
    }
    return false;
}

int run(FakeHost& host) { return runTool(kPixcomProfile, host); }

TEST(PixcomRun, WithoutAnArgumentPrintsTheUsageAndTouchesNoFile) {
    // Blanks and control characters alone count as no argument.
    for (const char* tail : {"", "   ", "\t \x01 "}) {
        FakeHost host(tail);
        EXPECT_EQ(run(host), 255);
        EXPECT_EQ(host.console(), kBanner + kUsage);
        EXPECT_FALSE(touchedAnyFile(host));
        // Break handling is put back once even when the run ends before any real work.
        EXPECT_EQ(host.breakHandlingRestored, 1);
    }
}

TEST(PixcomRun, ASingleColourPictureIsCompressedAndReportedLineByLine) {
    FakeHost host("SUNSET.RAW");
    host.putFile("SUNSET.RAW", singleColourFile());
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.console(), kBanner + report("1", "255", "Yes", "SUNSET.RAW", "SUNSET.COM"));
    EXPECT_EQ(host.file("SUNSET.COM").size(), 1364u);
    EXPECT_EQ(host.file("SUNSET.RAW"), singleColourFile());
    EXPECT_EQ(host.openFileCount(), 0u);

    // The input is closed after the report, just before the output.
    std::vector<std::string> closes;
    for (const auto& op : host.operations) {
        if (op.kind == OperationKind::Close) closes.push_back(op.name);
    }
    EXPECT_EQ(closes, (std::vector<std::string>{"SUNSET.RAW", "SUNSET.COM"}));
}

TEST(PixcomRun, TheOptionIsExactlySlashDInEitherCaseAsSecondArgument) {
    struct Case {
        const char* tail;
        const char* compression;
    };
    // The option counts only as the second argument and only as a whole: /DX is too long, and in
    // "P.RAW X /D" it stands third. Anything after a valid option is ignored, as the last case
    // shows.
    const Case cases[] = {
        {"P.RAW /D", "No"},      {"P.RAW /d", "No"},       {"P.RAW -d", "Yes"},
        {"P.RAW /DX", "Yes"},    {"P.RAW D", "Yes"},       {"P.RAW X /D", "Yes"},
        {"P.RAW /D extra", "No"},
    };
    for (const auto& c : cases) {
        FakeHost host(c.tail);
        host.putFile("P.RAW", singleColourFile());
        EXPECT_EQ(run(host), 0) << c.tail;
        EXPECT_EQ(host.console(), kBanner + report("1", "255", c.compression, "P.RAW", "P.COM")) << c.tail;
        // The same picture takes 1,364 bytes compressed and 64,813 with the option, so the size
        // confirms what the report says.
        EXPECT_EQ(host.file("P.COM").size(), std::string(c.compression) == "No" ? 64'813u : 1'364u);
    }
}

TEST(PixcomRun, SlashDAsFirstArgumentIsAFileName) {
    FakeHost host("/D");
    EXPECT_EQ(run(host), 2);
    EXPECT_EQ(host.console(), kBanner + "Unable to open file.\r\n");
    // The name is tried as a file, which fails here because the host holds none called that.
    EXPECT_EQ(host.operations.front().name, "/D");
}

TEST(PixcomRun, AllTwoHundredFiftySixColoursLeaveNoEscapeCodeSoTheOutputIsUncompressed) {
    FakeHost host("ALL.RAW");
    host.putFile("ALL.RAW", allColoursFile());
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.console(), kBanner + report("256", "0", "No", "ALL.RAW", "ALL.COM"));
    // The same size as a run with /D, though the option was not given.
    EXPECT_EQ(host.file("ALL.COM").size(), 64'813u);
}

TEST(PixcomRun, TheMemoryCheckWantsOneBlockOf64000BytesBeforeTheFileIsOpened) {
    {
        // One byte too few, and the file does not exist either: exit code 1 instead of 2 shows
        // that memory is checked first.
        FakeHost host("MISSING.RAW", 63'999);
        EXPECT_EQ(run(host), 1);
        EXPECT_EQ(host.console(), kBanner + "Insufficient memory.\r\n");
        EXPECT_FALSE(touchedAnyFile(host));
    }
    {
        FakeHost host("P.RAW", 64'000);
        host.putFile("P.RAW", singleColourFile());
        EXPECT_EQ(run(host), 0);
    }
}

TEST(PixcomRun, LoadingAcceptsAtLeast64768BytesAndRefusesShorterFilesAndNonFiles) {
    struct Case {
        std::size_t size;
        int exitCode;
    };
    // The sizes lie on both sides of the two boundaries: 768 bytes is a palette without pixels,
    // and 64,768 is the palette plus 64,000 pixels. One byte less is refused and one more is
    // accepted.
    const Case cases[] = {{0, 3}, {767, 3}, {768, 3}, {64'767, 3}, {64'768, 0}, {64'769, 0}};
    for (const auto& c : cases) {
        FakeHost host("P.RAW");
        host.putFile("P.RAW", singleColourFile(c.size));
        EXPECT_EQ(run(host), c.exitCode) << c.size << " bytes";
        if (c.exitCode == 3) {
            EXPECT_EQ(host.console(), kBanner + "Invalid file size.\r\n");
            EXPECT_FALSE(host.hasFile("P.COM"));
        } else {
            EXPECT_EQ(host.file("P.COM").size(), 1364u) << "extra bytes must not reach the output";
        }
    }

    FakeHost directory("PICS");
    directory.putDirectory("PICS");
    EXPECT_EQ(run(directory), 2);
    EXPECT_EQ(directory.console(), kBanner + "Unable to open file.\r\n");

    // A read-only input counts as one that cannot be opened, although a run leaves the input's
    // contents as they were.
    FakeHost readOnly("RO.RAW");
    readOnly.putFile("RO.RAW", singleColourFile());
    readOnly.putReadOnly("RO.RAW");
    EXPECT_EQ(run(readOnly), 2);
}

TEST(PixcomRun, AnOutputThatCannotBeCreatedIsReportedWithExitCode5) {
    FakeHost host("P.RAW");
    host.putFile("P.RAW", singleColourFile());
    host.putDirectory("P.COM");
    EXPECT_EQ(run(host), 5);
    EXPECT_EQ(host.console(), kBanner + "Unable to create file.\r\n");

    FakeHost readOnly("P.RAW");
    readOnly.putFile("P.RAW", singleColourFile());
    readOnly.putFile("P.COM", Bytes{1, 2, 3});
    readOnly.putReadOnly("P.COM");
    EXPECT_EQ(run(readOnly), 5);
    // The refused output keeps its old three bytes, so nothing is cut off before the failure.
    EXPECT_EQ(readOnly.file("P.COM"), (Bytes{1, 2, 3}));
}

TEST(PixcomRun, AnExistingOutputIsReplacedButTheInputItselfNever) {
    FakeHost host("P.RAW");
    host.putFile("P.RAW", singleColourFile());
    // The old file is longer than the new one, so leftover bytes at the end would show in the
    // size.
    host.putFile("P.COM", Bytes(100'000, 1));
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.file("P.COM").size(), 1364u);

    // An input whose name already ends in .COM would be its own output.
    FakeHost same("SUNSET.COM");
    same.putFile("SUNSET.COM", singleColourFile());
    // The refusal has to come before the file is created, since creating it would empty the very
    // input being read.
    EXPECT_EQ(run(same), 5);
    EXPECT_EQ(same.console(), kBanner + "Unable to create file.\r\n");
    EXPECT_EQ(same.file("SUNSET.COM"), singleColourFile());

    // So would an output name that is a link to the input.
    FakeHost linked("PIC.RAW");
    // The two names differ, so comparing names would not reveal the clash; both lead to REAL.RAW.
    linked.putFile("REAL.RAW", singleColourFile());
    linked.putLink("PIC.RAW", "REAL.RAW");
    linked.putLink("PIC.COM", "REAL.RAW");
    EXPECT_EQ(run(linked), 5);
    EXPECT_EQ(linked.file("REAL.RAW"), singleColourFile());
}

TEST(PixcomRun, AnOutputNameThatIsALinkIsReplacedAsALinkAndItsTargetKept) {
    const Bytes notes(15, 'n');
    FakeHost host("P.RAW");
    host.putFile("P.RAW", singleColourFile());
    host.putFile("NOTES.TXT", notes);
    host.putLink("P.COM", "NOTES.TXT");
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(host.file("NOTES.TXT"), notes);
    EXPECT_EQ(host.file("P.COM").size(), 1364u);
    // The exact set of names also shows that no helper file is left behind.
    EXPECT_EQ(host.names(), (std::set<std::string>{"NOTES.TXT", "P.COM", "P.RAW"}));
}

TEST(PixcomRun, ALongArgumentServesAsNameBy79CharactersButIsShownWhole) {
    const std::string directory = std::string(70, 'd') + "/";
    const std::string argument = directory + "PICTURE.RAW/more-than-79-characters";
    // The directory with its slash takes 71 characters, which leaves 8 for the name: the file
    // opened ends in "PICTURE." and has lost its extension.
    const std::string fileName = argument.substr(0, 79);
    FakeHost host(argument);
    host.putFile(fileName, singleColourFile());
    EXPECT_EQ(run(host), 0);
    // The directory part is cut to 67 characters, so three letters and the slash are gone and the
    // name follows directly. The result is 67 + 11 = 78 characters long.
    const std::string output = std::string(67, 'd') + "PICTURE.COM";
    EXPECT_EQ(host.console(), kBanner + report("1", "255", "Yes", argument, output));
    EXPECT_TRUE(host.hasFile(output));
}

TEST(PixcomRun, AnErrorLeftByTheUncheckedBannerIsTakenForAFailedOpen) {
    FakeHost host("P.RAW");
    // With a character device the banner's lines become operations of their own, so that operation
    // 0 can be made to fail.
    host.characterDevice = true;
    host.putFile("P.RAW", singleColourFile());
    host.fault = Fault{0, 152, false};  // the banner's first line: drive not ready
    EXPECT_EQ(run(host), 2);
    // The banner is missing altogether: after the first line fails, the others do not appear
    // either. The input does exist, so exit code 2 comes from the error left pending and not from
    // the open.
    EXPECT_EQ(host.console(), "Unable to open file.\r\n");
}

TEST(PixcomRun, AFailedCheckedReportLineEndsTheRunWithTheStopAndLeavesTheOutput) {
    FakeHost first("P.RAW");
    first.characterDevice = true;
    first.putFile("P.RAW", singleColourFile());
    ASSERT_EQ(run(first), 0);
    // The console operation that writes "Number of color(s) used:" in the good run.
    std::size_t usedLine = 0;
    int consoleSeen = 0;
    for (std::size_t i = 0; i < first.operations.size(); ++i) {
        // The fifth console operation is the line wanted; the count depends on the number of lines
        // written before it.
        if (first.operations[i].kind == OperationKind::Console && ++consoleSeen == 5) usedLine = i;
    }
    // Zero would mean that the line was not found, and the fault below would then hit the banner.
    ASSERT_GT(usedLine, 0u);

    FakeHost host("P.RAW");
    host.characterDevice = true;
    host.putFile("P.RAW", singleColourFile());
    host.fault = Fault{usedLine, 101, false};
    EXPECT_EQ(run(host), 101);
    EXPECT_EQ(host.console(), kBanner + "Runtime error 101 at 0001:0006.\r\n");
    // The output was already created when the report line failed, but nothing had been written to
    // it, so it stays as an empty file.
    EXPECT_EQ(host.file("P.COM").size(), 0u);
}

TEST(PixcomRun, AFailedStreamWriteStopsAtTheSuccessLineWhichIsNeverPrinted) {
    FakeHost first("P.RAW");
    first.putFile("P.RAW", singleColourFile());
    ASSERT_EQ(run(first), 0);
    std::size_t lastWrite = 0;
    for (std::size_t i = 0; i < first.operations.size(); ++i) {
        // Overwritten at each write, so the loop ends with the position of the last one.
        if (first.operations[i].kind == OperationKind::Write) lastWrite = i;
    }

    FakeHost host("P.RAW");
    host.putFile("P.RAW", singleColourFile());
    host.fault = Fault{lastWrite, 0, true};  // the disk fills during the pixel stream
    EXPECT_EQ(run(host), 101);
    // The failed write does not end the run at once: it stops at the next checked line, after the
    // compression line has been printed.
    EXPECT_EQ(host.console(), kBanner + "Number of color(s) used:   1\r\nNumber of color(s) unused: 255\r\n\r\n"
                                        "Compression: Yes\r\n\r\nRuntime error 101 at 0001:000C.\r\n");
    // The partial output is kept. It holds more than 856 bytes but not all of the 1,364 of a good
    // run.
    EXPECT_LT(host.file("P.COM").size(), 1364u);
    EXPECT_GT(host.file("P.COM").size(), 856u);
}

TEST(PixcomRun, CtrlCAtAnyPointEndsTheRunWith255AndNoMessage) {
    FakeHost first("P.RAW");
    first.putFile("P.RAW", singleColourFile());
    ASSERT_EQ(run(first), 0);
    // Breaks in before each operation of a good run in turn, with a fresh host each time so that
    // no state carries over.
    for (std::size_t k = 0; k < first.operations.size(); ++k) {
        FakeHost host("P.RAW");
        host.putFile("P.RAW", singleColourFile());
        host.breakAt = k;
        EXPECT_EQ(run(host), 255) << "interrupt before operation " << k;
        EXPECT_EQ(host.console().find("Runtime error"), std::string::npos);
        // Only the input is checked, because what exists of the output depends on where the
        // interrupt fell.
        EXPECT_EQ(host.file("P.RAW"), singleColourFile());
    }
}

}  // namespace
}  // namespace lumacoil
