#include "tools/imgcom/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumacoil::imgcom {

InputFile::InputFile(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error_ = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        error_ = std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        error_ = "not a regular file";
    } else {
        descriptor_ = fd;
        return;
    }
    ::close(fd);
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace lumacoil::imgcom
