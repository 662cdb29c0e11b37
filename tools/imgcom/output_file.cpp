#include "tools/imgcom/output_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace lumacoil::imgcom {

namespace {

namespace fs = std::filesystem;

std::string reasonOf(int error) { return std::strerror(error); }

bool writeAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The permissions a newly created file gets: 0666 less the umask (mkstemp gives 0600).
mode_t ordinaryMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Moves the temporary file onto the target; without `replace` only when the target does not
// exist, decided by the file system itself.
bool moveIntoPlace(const std::string& temporary, const std::string& target, bool replace, int& error) {
    if (replace) {
        if (::rename(temporary.c_str(), target.c_str()) == 0) return true;
        error = errno;
        return false;
    }
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return false;
    }
    // A file system without the no-replace rename: a hard link also fails on an existing name.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        return false;
    }
    ::unlink(temporary.c_str());
    return true;
}

}  // namespace

bool writeWholeFile(const fs::path& target, std::span<const std::uint8_t> bytes, bool replace,
                    std::string& error) {
    std::error_code ignored;
    if (!replace && fs::exists(fs::symlink_status(target, ignored))) {
        error = "exists (use --force to replace it)";
        return false;
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = reasonOf(errno);
        return false;
    }
    const std::string temporary(name.data());
    int failure = 0;
    bool ok = ::fchmod(fd, ordinaryMode()) == 0 || (failure = errno, false);
    ok = ok && writeAll(fd, bytes, failure);
    ok = ok && (::fsync(fd) == 0 || (failure = errno, false));
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    ok = ok && moveIntoPlace(temporary, target.string(), replace, failure);
    if (!ok) {
        ::unlink(temporary.c_str());
        error = failure == EEXIST ? "exists (use --force to replace it)" : reasonOf(failure);
    }
    return ok;
}

bool sameExistingFile(const fs::path& first, const fs::path& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

}  // namespace lumacoil::imgcom
