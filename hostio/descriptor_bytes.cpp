#include "hostio/descriptor_bytes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumacoil::hostio {

HostError readFromStart(int descriptor, std::uint64_t most, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return HostError::system(Step::Read, errno);
    // Sized by the file as it is now; a file that grows is read no further than the limit.
    const std::uint64_t size = std::min(static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)), most + 1);
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HostError::system(Step::Read, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return HostError::none();
}

}  // namespace lumacoil::hostio
