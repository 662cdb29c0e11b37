#include "hostio/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lumacoil::hostio {

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

HostError openInput(const std::string& path, InputFile& file) {
    file = InputFile();
    // O_NONBLOCK: a FIFO opens at once, writer or not, and a serial line does not wait for its
    // carrier. O_NOCTTY: a terminal device never becomes the tool's controlling terminal.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int cause = errno;
        // A socket cannot be opened at all (ENXIO): its kind says more than the system's words.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return HostError::notARegularFile(Step::Open, FileKind::Socket);
        return HostError::system(Step::Open, cause);
    }
    InputFile opened;
    opened.fd_ = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return HostError::system(Step::Open, errno);
    if (!S_ISREG(status.st_mode)) return HostError::notARegularFile(Step::Open, kindOfMode(status.st_mode));
    // A regular file never blocks, but the reads are plain blocking ones all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return HostError::system(Step::Open, errno);
    opened.size_ = static_cast<std::uint64_t>(status.st_size);
    file = std::move(opened);
    return HostError::none();
}

HostError InputFile::read(std::span<std::uint8_t> into, std::size_t& got) const {
    got = 0;
    while (got < into.size()) {
        const ssize_t n = ::read(fd_, into.data() + got, into.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HostError::system(Step::Read, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return HostError::none();
}

}  // namespace lumacoil::hostio
