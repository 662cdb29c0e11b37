// A picture named on the command line, opened once: everything imgcom learns of it (its start,
// its header, its pixels) is read from this one descriptor, so a file swapped for another
// between the checks and the decode cannot slip past them.
#pragma once

#include <string>

namespace lumacoil::imgcom {

class InputFile {
public:
    // Opens `path` for reading, exactly that name (nothing in it is taken as an option). Only a
    // regular file is kept: a device or a pipe (/dev/zero, a FIFO nobody writes to) would keep
    // a reader waiting for ever. On failure descriptor() is -1 and error() says why.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return descriptor_; }
    const std::string& error() const { return error_; }

private:
    int descriptor_ = -1;
    std::string error_;
};

}  // namespace lumacoil::imgcom
