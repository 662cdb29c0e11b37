// The run-time library of one run: the pending I/O error, checked and unchecked operations,
// the buffered console and the I/O error stop with its run-time error report.
//
// The rules, all kept here so that no call site has to repeat them:
// - every file and console operation is unchecked: a failure records its error number as the
//   pending I/O error and the operation returns normally; a later failure replaces the pending
//   error, a later success leaves it;
// - while an error is pending, console writes are skipped; file operations are still made;
// - ioResult() is the I/O result query: it returns the pending error and resets it to 0;
// - check(site) makes the preceding operation a checked one: with an error pending, the run
//   ends at once with "Runtime error NNN at SSSS:OOOO." and the error number as exit code;
// - the console goes through a 128-byte buffer, written out at the end of every console write
//   when standard output is a character device, otherwise when full and when the run ends.
//
// Ending a run (the stop, Ctrl-C, an explicit end) is a state, not a jump: from then on every
// operation is skipped without a word to the host, check() answers Step::Ended, and each step
// returns at once to execute(), which writes out the console and returns the run's exit code.
// Nothing unwinds (a freestanding real-mode program has no unwinder), destructors run as
// usual, and a whole run can still be driven in-process by tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/host.hpp"

namespace lumacoil::dos {

// Where a failure was detected, printed in the run-time error report as SSSS:OOOO.
struct Location {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// What a checked operation answers: the run goes on, or it has ended and the step returns.
enum class [[nodiscard]] Step : bool { Ended = false, Continue = true };

inline constexpr std::size_t kFileNameLimit = 79;
inline constexpr std::size_t kConsoleBufferSize = 128;

// The first 79 characters of a name: all that DOS looks at when it opens, creates or removes.
[[nodiscard]] std::string dosFileName(std::string_view name);

// "Runtime error 101 at 0002:0005." for error 101 at location 0002:0005.
[[nodiscard]] std::string runtimeErrorReport(ErrorNumber error, Location where);

class Runtime {
public:
    explicit Runtime(Host& host);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs body(*this), which returns the exit code, and turns every way of ending the run
    // into an exit code: once the run has ended, what body returns is not looked at. Console
    // output still buffered is written out before it returns.
    template <typename Body>
    [[nodiscard]] int execute(Body&& body);

    // Argument n of the command tail (from 1); empty beyond the last.
    [[nodiscard]] std::string argument(int n) const;

    // Files; names are cut to 79 characters. Failures become the pending I/O error, and a
    // failed open or create gives kNoFile.
    [[nodiscard]] FileHandle open(std::string_view name);
    [[nodiscard]] FileHandle create(std::string_view name);
    [[nodiscard]] FileHandle createNew(std::string_view name);  // fails with 80 when the name is taken
    // A block read or write of exactly the bytes given: moving fewer is error 100 or 101.
    void readBlock(FileHandle handle, std::span<std::uint8_t> into);
    void writeBlock(FileHandle handle, std::span<const std::uint8_t> bytes);
    // A read that asks for the count moved: a short transfer is no error.
    [[nodiscard]] std::size_t readSome(FileHandle handle, std::span<std::uint8_t> into);
    void close(FileHandle handle);
    void remove(std::string_view name);
    [[nodiscard]] bool sameFile(std::string_view first, std::string_view second);

    // Console write operations: a text, or a label with its number, with or without the line
    // end CR LF. Skipped while an I/O error is pending.
    void write(std::string_view text);
    void writeLine(std::string_view text = {});
    void writeLine(std::string_view label, long number);

    // The I/O result query: the pending error, which is reset to 0.
    [[nodiscard]] ErrorNumber ioResult();
    [[nodiscard]] ErrorNumber pendingError() const { return pending_; }
    // Makes the operation just made a checked one: with an error pending, the I/O error stop.
    // Answers Step::Ended when the run has ended, by this check or before it.
    Step check(Location where);
    Step stop(ErrorNumber error, Location where);
    // Ends the run with the given exit code and no report.
    Step endRun(int exitCode);
    // Whether the run has ended (the stop, Ctrl-C, endRun), and its exit code once it has.
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] int endCode() const { return endCode_; }

    // Memory pool.
    [[nodiscard]] std::int32_t largestFreeBlock() const;
    [[nodiscard]] std::uint8_t* allocate(std::size_t size);
    void release(std::uint8_t* block, std::size_t size);

private:
    using OpenOperation = ErrorNumber (Host::*)(const std::string&, FileHandle&);
    [[nodiscard]] FileHandle openBy(OpenOperation operation, std::string_view name);
    // True when the run has ended, now by Ctrl-C or before: the operation is then skipped.
    [[nodiscard]] bool runHasEnded();
    void fail(ErrorNumber error);
    void consoleWrite(std::string_view text, bool lineEnd);
    void appendToConsole(std::string_view text);
    void flushConsole();
    int finish(int exitCode);

    Host& host_;
    std::string commandTail_;
    ErrorNumber pending_ = kNoError;
    std::array<std::uint8_t, kConsoleBufferSize> console_{};
    std::size_t consoleUsed_ = 0;
    bool consoleIsDevice_ = false;
    bool ended_ = false;
    int endCode_ = 0;
};

template <typename Body>
int Runtime::execute(Body&& body) {
    host_.takeOverBreakHandling();
    const int exitCode = body(*this);
    return finish(ended_ ? endCode_ : exitCode);
}

}  // namespace lumacoil::dos
