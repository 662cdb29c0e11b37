// An input opened once, as a regular file.
//
// A tool reads its input from the descriptor that was checked, so that what is checked is what
// is read. Anything but a regular file is refused at once: a FIFO nobody writes to would keep
// the tool waiting for ever, a device such as /dev/zero has no end, a socket cannot be opened,
// and a directory holds no bytes. Opening never blocks (a FIFO is opened without waiting for a
// writer, then refused), and nothing is read before the refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "hostio/host_error.hpp"

namespace lumacoil::hostio {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // The descriptor, open for reading (blocking reads); it stays this object's to close.
    [[nodiscard]] int descriptor() const { return fd_; }
    // The size the file had when it was opened.
    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Reads until `into` is full or the file ends; `got` says how many bytes came.
    [[nodiscard]] HostError read(std::span<std::uint8_t> into, std::size_t& got) const;

    // Opens `path` for reading; on failure `file` stays closed.
    friend HostError openInput(const std::string& path, InputFile& file);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

[[nodiscard]] HostError openInput(const std::string& path, InputFile& file);

}  // namespace lumacoil::hostio
