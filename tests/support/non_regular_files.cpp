/*
 * Makes a socket file by binding a Unix socket to a path.
 */
#include "tests/support/non_regular_files.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace lumacoil::testing {

bool makeSocketFile(const std::filesystem::path& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // A name that fills sun_path completely is refused too, which keeps room for the terminating
    // zero.
    if (name.size() >= sizeof address.sun_path) return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Closing does not remove the file that bind made.
    if (fd >= 0) ::close(fd);
    return bound;
}

}  // namespace lumacoil::testing
