/*
 * Builds the HostError values for failed system calls and unwanted file kinds, and turns an error
 * into the words a tool prints. The switch in reasonOf goes by failure first and reads number or
 * kind only where that failure fills them.
 */
#include "hostio/host_error.hpp"

#include <cerrno>
#include <cstring>

namespace lumacoil::hostio {

HostError HostError::system(Step step, int number) {
    // A call that failed without saying why is still a failure.
    return {Failure::System, step, number != 0 ? number : EIO, FileKind::Missing};
}

HostError HostError::notARegularFile(Step step, FileKind kind) {
    return {Failure::NotARegularFile, step, 0, kind};
}

std::string reasonOf(const HostError& error) {
    switch (error.failure) {
        case Failure::None: return "no error";
        case Failure::System: return std::strerror(error.number);
        case Failure::Exists: return "exists (use --force to replace it)";
        case Failure::NotARegularFile:
            if (error.kind == FileKind::Directory) return std::strerror(EISDIR);
            return std::string("not a regular file (") + describe(error.kind) + ")";
    }
    // Reached only by a value outside the enum, since each named case above returns.
    return "unknown error";
}

}  // namespace lumacoil::hostio
