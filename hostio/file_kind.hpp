// What stands under a name on the host: the one thing a tool asks before it reads a file or
// puts one in its place.
#pragma once

#include <cstdint>
#include <string>

namespace lumacoil::hostio {

enum class FileKind : std::uint8_t {
    Missing,  // nothing of that name (or a path that leads nowhere)
    Regular,
    Directory,
    SymbolicLink,  // only from kindOfName, which does not follow links
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};

// The kind of what the name itself is, links not followed: what a rename onto it would replace.
[[nodiscard]] FileKind kindOfName(const std::string& path);

// FIFOs, devices and sockets: never replaced, never read as a file.
[[nodiscard]] bool isSpecial(FileKind kind);

// "a FIFO", "a character device", ...: for messages.
[[nodiscard]] const char* describe(FileKind kind);

// The kind of a stat(2) mode.
[[nodiscard]] FileKind kindOfMode(unsigned mode);

// True when both names lead to the same existing file (links followed).
[[nodiscard]] bool sameExistingFile(const std::string& first, const std::string& second);

}  // namespace lumacoil::hostio
