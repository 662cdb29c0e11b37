// What went wrong with a host file, as data: which step failed and why, so that each tool can
// word it in its own messages. No exceptions: every operation of hostio returns one of these.
#pragma once

#include <cstdint>
#include <string>

#include "hostio/file_kind.hpp"

namespace lumacoil::hostio {

enum class Failure : std::uint8_t {
    None,
    System,           // a system call failed: `step` names it, `number` holds its errno
    NotARegularFile,  // a directory, FIFO, device or socket where a file was wanted (`kind`)
    Exists,           // the output is there and replacing it was not asked for
};

// The step of the work that failed.
enum class Step : std::uint8_t {
    None,
    Open,    // opening an input
    Read,    // reading an input
    Create,  // making the temporary file beside the output
    Write,   // writing it
    Sync,    // flushing it to the disk
    Close,
    Rename,  // giving it the output's name
};

struct [[nodiscard]] HostError {
    Failure failure = Failure::None;
    Step step = Step::None;
    int number = 0;  // errno, for Failure::System
    FileKind kind = FileKind::Missing;

    [[nodiscard]] bool failed() const { return failure != Failure::None; }

    [[nodiscard]] static HostError none() { return {}; }
    [[nodiscard]] static HostError system(Step step, int number);
    [[nodiscard]] static HostError notARegularFile(Step step, FileKind kind);
    [[nodiscard]] static HostError exists(Step step) { return {Failure::Exists, step, 0, FileKind::Regular}; }
};

// The cause in a user's words: the system's text for its error number ("No such file or
// directory"), "exists (use --force to replace it)", or "not a regular file (a FIFO)". A
// directory is the system's "Is a directory", as reading one would say.
[[nodiscard]] std::string reasonOf(const HostError& error);

}  // namespace lumacoil::hostio
