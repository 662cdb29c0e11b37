// The DOS services that the tools are written against, as one interface.
//
// Each operation does exactly one thing and answers with a DOS error number; it never stops
// the run and never prints. The rules about pending errors, checked operations and the
// run-time error report live one layer up, in Runtime, so that the real hosts (PosixHost on
// Linux, DosHost on DOS) and the test fake only have to move bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dos/error_numbers.hpp"

namespace lumacoil::dos {

using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;

// Ctrl-C or Ctrl-Break ends a run with this exit code and no message, whichever host runs it.
inline constexpr int kBreakExitCode = 255;

// The outcome of a block read or write: the error (0 when none) and the bytes moved.
struct Transfer {
    ErrorNumber error = kNoError;
    std::size_t moved = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // The program's command tail: the arguments joined with one blank, at most 127 characters.
    [[nodiscard]] virtual std::string commandTail() const = 0;

    // Files. Names arrive already cut to the 79 characters that DOS looks at.
    // openExisting opens with read and write access, as DOS opens every existing file.
    [[nodiscard]] virtual ErrorNumber openExisting(const std::string& name, FileHandle& handle) = 0;
    // create makes a new, empty file under the name, replacing what has that name: a file, or
    // a link as a link, whose target is never written.
    [[nodiscard]] virtual ErrorNumber create(const std::string& name, FileHandle& handle) = 0;
    // createNew fails with kFileExists when the name is taken; nothing existing is touched.
    // The file it makes is the run's temporary file: should the run be interrupted while the
    // file exists, the host removes it (that file only), until remove() of its name.
    [[nodiscard]] virtual ErrorNumber createNew(const std::string& name, FileHandle& handle) = 0;
    [[nodiscard]] virtual Transfer read(FileHandle handle, std::span<std::uint8_t> into) = 0;
    [[nodiscard]] virtual Transfer write(FileHandle handle, std::span<const std::uint8_t> bytes) = 0;
    [[nodiscard]] virtual ErrorNumber close(FileHandle handle) = 0;
    [[nodiscard]] virtual ErrorNumber remove(const std::string& name) = 0;
    // True when both names lead to one and the same existing file (links resolved).
    [[nodiscard]] virtual bool sameFile(const std::string& first, const std::string& second) = 0;

    // Console: standard output, and whether it is a character device (not redirected).
    [[nodiscard]] virtual bool consoleIsDevice() const = 0;
    [[nodiscard]] virtual ErrorNumber writeConsole(std::span<const std::uint8_t> bytes) = 0;

    // Memory pool: the largest free block (signed 32-bit, as DOS reports it), and blocks of
    // up to 64 KB. An allocation of no more than the largest free block never fails.
    [[nodiscard]] virtual std::int32_t largestFreeBlock() const = 0;
    [[nodiscard]] virtual std::uint8_t* allocate(std::size_t size) = 0;
    virtual void release(std::uint8_t* block, std::size_t size) = 0;

    // Ctrl-C and drive errors: taken over for the length of a run, given back at its end.
    // A host that ends the process on Ctrl-C itself (PosixHost) answers false to
    // breakRequested; DosHost answers true once its INT 23h handler has seen Ctrl-C, the fake
    // at an injected point, and the run then ends with 255. Either way the host has removed
    // the temporary file by then (see createNew).
    virtual void takeOverBreakHandling() = 0;
    virtual void restoreBreakHandling() = 0;
    [[nodiscard]] virtual bool breakRequested() = 0;
};

}  // namespace lumacoil::dos
