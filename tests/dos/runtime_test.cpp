// The I/O discipline of a run: pending errors, checked operations, the stop and its report,
// the buffered console and Ctrl-C.
#include "dos/runtime.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_host.hpp"

namespace lumacoil::dos {
namespace {

using testing::Bytes;
using testing::FakeHost;
using testing::Fault;

// Passed to check and stop in the tests below; a report made for it ends in 0001:00AB, the segment
// and offset as four hex digits each.
constexpr Location kSite{0x0001, 0x00AB};

// 2 needs two leading zeros and 101 none, while BEEF:CAFE would show lower-case hex digits at
// once.
TEST(RuntimeErrorReport, HasThreeDigitErrorAndUpperCaseHexLocation) {
    EXPECT_EQ(runtimeErrorReport(2, {0x0001, 0x000A}), "Runtime error 002 at 0001:000A.");
    EXPECT_EQ(runtimeErrorReport(101, {0x0002, 0x0005}), "Runtime error 101 at 0002:0005.");
    EXPECT_EQ(runtimeErrorReport(162, {0xBEEF, 0xCAFE}), "Runtime error 162 at BEEF:CAFE.");
}

TEST(Runtime, AFailureLeftPendingSurfacesAtTheNextQueryAndThenIsGone) {
    FakeHost host;
    const int code = Runtime(host).execute([](Runtime& run) {
        EXPECT_EQ(run.open("MISSING.RAW"), kNoFile);
        // pendingError only looks, so the error is still there for ioResult. ioResult hands it
        // over and clears it, which is why asking again gives kNoError.
        EXPECT_EQ(run.pendingError(), kFileNotFound);
        EXPECT_EQ(run.ioResult(), kFileNotFound);
        EXPECT_EQ(run.ioResult(), kNoError);
        // With nothing pending and no stop, the body's return value comes out of execute
        // unchanged.
        return 7;
    });
    EXPECT_EQ(code, 7);
}

TEST(Runtime, ALaterSuccessLeavesThePendingErrorAndALaterFailureReplacesIt) {
    FakeHost host;
    host.putFile("THERE.RAW", Bytes(10, 1));
    const int code = Runtime(host).execute([](Runtime& run) {
        EXPECT_EQ(run.open("MISSING.RAW"), kNoFile);
        const FileHandle there = run.open("THERE.RAW");  // succeeds, error stays
        EXPECT_NE(there, kNoFile);
        EXPECT_EQ(run.pendingError(), kFileNotFound);
        // The file holds 10 bytes and the buffer 20, so the block read falls short and its error
        // takes the place of the file-not-found one.
        std::array<std::uint8_t, 20> buffer{};
        run.readBlock(there, buffer);  // short: replaces it
        EXPECT_EQ(run.pendingError(), kDiskReadError);
        return 0;
    });
    // The read error was still pending when the body returned. An error that no check has met does
    // not change the exit code.
    EXPECT_EQ(code, 0);
}

TEST(Runtime, ACheckedOperationStopsWithAnErrorLeftByAnEarlierUncheckedOne) {
    FakeHost host;
    const int code = Runtime(host).execute([](Runtime& run) {
        run.writeLine("before");
        // From here error 2 is pending. Console output is held back while it is, but file
        // operations go on, so OUT.COM is created before the check ends the run.
        run.remove("MISSING.TMP");  // unchecked
        run.writeLine("skipped while the error is pending");
        const FileHandle out = run.create("OUT.COM");  // still carried out
        run.close(out);
        // The check raises the error of the earlier remove, but the report names the location
        // given here, not the place of the failure. Ending the run does not leave the body: the
        // lines after it still execute, and the runtime ignores their output and the final return
        // 0.
        EXPECT_EQ(run.check(kSite), Step::Ended) << "the check must end the run";
        run.writeLine("skipped once the run has ended");
        return 0;
    });
    EXPECT_EQ(code, kFileNotFound);
    EXPECT_EQ(host.console(), "before\r\nRuntime error 002 at 0001:00AB.\r\n");
    EXPECT_TRUE(host.hasFile("OUT.COM"));
}

TEST(Runtime, ShortBlockTransfersAreErrors100And101ButACountedReadIsNot) {
    FakeHost host;
    host.putFile("IN", Bytes(5, 9));
    const int code = Runtime(host).execute([&host](Runtime& run) {
        const FileHandle in = run.open("IN");
        std::array<std::uint8_t, 3> three{};
        // Of the 5 bytes the first read takes 3 and the second the last 2, without an error. The
        // block read then finds none left and gives error 100.
        EXPECT_EQ(run.readSome(in, three), 3u);
        EXPECT_EQ(run.readSome(in, three), 2u);
        EXPECT_EQ(run.ioResult(), kNoError);
        run.readBlock(in, three);
        EXPECT_EQ(run.ioResult(), kDiskReadError);

        const FileHandle out = run.create("OUT");
        // The index counts the operations recorded so far, so the fault falls on the next one, the
        // write. It must be set after the create, or it would hit that instead. The fault reports
        // no error of its own but cuts the transfer: 1 of 3 bytes arrives, and the runtime itself
        // turns the shortfall into error 101.
        host.fault = Fault{host.operations.size(), kNoError, true};
        run.writeBlock(out, three);
        EXPECT_EQ(run.ioResult(), kDiskWriteError);
        EXPECT_EQ(host.file("OUT").size(), 1u);
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(Runtime, OnlyTheFirst79CharactersOfANameCount) {
    FakeHost host;
    const std::string name(79, 'N');
    const int code = Runtime(host).execute([&name](Runtime& run) {
        // The three names differ only after character 79, so they all mean one file. Without the
        // same cut in each call, the open and the remove would not find what was created.
        run.close(run.create(name + "IGNORED.COM"));
        run.close(run.open(name + "ALSO IGNORED"));
        run.remove(name + "X");
        EXPECT_EQ(run.ioResult(), kNoError);
        return 0;
    });
    EXPECT_EQ(code, 0);
    for (const auto& op : host.operations) EXPECT_EQ(op.name, name);
}

TEST(Runtime, RedirectedConsoleIsWrittenWhenTheBufferIsFullAndAtTheEnd) {
    FakeHost host;
    // Not a character device stands for output sent to a file, where text waits in the buffer
    // across write operations.
    host.characterDevice = false;
    const int code = Runtime(host).execute([&host](Runtime& run) {
        run.write("Compression: ");
        EXPECT_TRUE(host.consoleWrites.empty());
        run.writeLine(std::string(200, 'x'));
        // 13 characters, 200 more and CR LF make the 215 bytes. The buffer goes out the moment it
        // is full, in the middle of the line, so one write to the host need not be one line.
        EXPECT_EQ(host.consoleWrites.size(), 1u);
        EXPECT_EQ(host.consoleWrites[0].size(), kConsoleBufferSize);
        return 0;
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(host.consoleWrites.size(), 2u);  // 215 bytes: one full buffer, then the rest
    EXPECT_EQ(host.console(), "Compression: " + std::string(200, 'x') + "\r\n");
}

TEST(Runtime, CharacterDeviceConsoleIsWrittenAtTheEndOfEveryWriteOperation) {
    FakeHost host;
    host.characterDevice = true;
    const int code = Runtime(host).execute([&host](Runtime& run) {
        run.write("Compression: ");
        EXPECT_EQ(host.console(), "Compression: ");
        // The text, the number and the line end count as one operation and reach the host as one
        // write.
        run.writeLine("Number: ", 64000);
        EXPECT_EQ(host.consoleWrites.back(), "Number: 64000\r\n");
        return 0;
    });
    EXPECT_EQ(code, 0);
    // Nothing was left in the buffer, so the end of the run adds no empty third write.
    EXPECT_EQ(host.consoleWrites.size(), 2u);
}

TEST(Runtime, PendingConsoleOutputIsWrittenBeforeTheReport) {
    FakeHost host;
    host.characterDevice = false;
    const int code = Runtime(host).execute([](Runtime& run) -> int {
        run.writeLine("Number of color(s) used:   ", 3);
        // The line above is still in the buffer here. The stop has to send it out before its own
        // report, or the two would change places. The exit code is the stop's 160, not the 0
        // returned below.
        static_cast<void>(run.stop(kWriteFault, kSite));
        return 0;
    });
    EXPECT_EQ(code, kWriteFault);
    EXPECT_EQ(host.console(), "Number of color(s) used:   3\r\nRuntime error 160 at 0001:00AB.\r\n");
}

TEST(Runtime, AConsoleWriteThatFailsLeavesThePendingError) {
    FakeHost host;
    host.characterDevice = true;
    // Console writes count as host operations too, so index 0 is the first line. As a character
    // device gets it at once, the failure shows inside the body and not at the end of the run.
    host.fault = Fault{0, kDriveNotReady, false};
    const int code = Runtime(host).execute([](Runtime& run) {
        run.writeLine("lost");
        EXPECT_EQ(run.pendingError(), kDriveNotReady);
        run.writeLine("skipped");
        EXPECT_EQ(run.check(kSite), Step::Ended);
        return 0;
    });
    EXPECT_EQ(code, kDriveNotReady);
    // The report itself still goes out once the console works again.
    EXPECT_EQ(host.console(), "Runtime error 152 at 0001:00AB.\r\n");
}

TEST(Runtime, CtrlCEndsTheRunWith255AndNoMessage) {
    FakeHost host;
    // The break arrives with the first operation, the create. The close is then never passed to
    // the host, which leaves one operation recorded.
    host.breakAt = 1;
    const int code = Runtime(host).execute([](Runtime& run) {
        run.close(run.create("OUT.COM"));
        EXPECT_TRUE(run.ended()) << "the interrupt must end the run";
        // A check after the break also answers Ended, but although it is given a location it
        // prints no report.
        EXPECT_EQ(run.check(kSite), Step::Ended);
        return 0;
    });
    EXPECT_EQ(code, kBreakExitCode);
    EXPECT_EQ(host.operations.size(), 1u);
    EXPECT_EQ(host.console(), "");
    EXPECT_EQ(host.breakHandlingTaken, 1);
    EXPECT_EQ(host.breakHandlingRestored, 1);
}

// The host's break handling is taken once and given back once on this path as well, so a run that
// fails does not leave it changed.
TEST(Runtime, BreakHandlingIsRestoredAfterAStopToo) {
    FakeHost host;
    EXPECT_EQ(Runtime(host).execute([](Runtime& run) {
                  static_cast<void>(run.stop(kAccessDenied, kSite));
                  return 0;
              }),
              kAccessDenied);
    EXPECT_EQ(host.breakHandlingTaken, 1);
    EXPECT_EQ(host.breakHandlingRestored, 1);
}

}  // namespace
}  // namespace lumacoil::dos

namespace lumacoil::dos {
namespace {

TEST(Runtime, ASuccessfulRunWhoseLastConsoleWriteOutFailsEndsWithTheErrorNumber) {
    testing::FakeHost host;
    host.characterDevice = false;
    // Redirected output keeps the line in the buffer until the body has returned 0. The write that
    // follows comes up short without an error number, and the run ends with 101 in place of 0.
    host.fault = testing::Fault{0, 0, true};  // the console file fills up at the end
    const int code = Runtime(host).execute([](Runtime& run) {
        run.writeLine("Embedded viewer has been successfully integrated.");
        return 0;
    });
    EXPECT_EQ(code, kDiskWriteError);

    testing::FakeHost failed;
    // Here the body has already failed with its own code 2, and the lost console output does not
    // replace it.
    failed.fault = testing::Fault{0, kDriveNotReady, false};
    EXPECT_EQ(Runtime(failed).execute([](Runtime& run) {
        run.writeLine("Unable to open file.");
        return 2;
    }), 2);
}

}  // namespace
}  // namespace lumacoil::dos
