#include "tools/comshot/safe_output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace lumacoil::comshot {

namespace {

std::string systemError(const char* what, const std::string& path, int error) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

}  // namespace

OutputCheck checkOutput(const std::string& path, bool replace) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return OutputCheck::Free;
    if (!S_ISREG(status.st_mode)) return OutputCheck::NotAFile;
    return replace ? OutputCheck::Replaceable : OutputCheck::Exists;
}

PendingOutput::~PendingOutput() {
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
}

bool PendingOutput::begin(std::string& error) {
    const std::filesystem::path target(path_);
    const std::filesystem::path directory =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A hidden name beside the target: the rename then stays within one file system.
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    errno = 0;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = systemError("create", path_, errno != 0 ? errno : EIO);
        return false;
    }
    // mkstemp makes the file for its owner alone; the output gets the mode that creating it
    // under its own name would give (0666 less the umask), as any other file the user writes.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const bool moded = ::fchmod(fd, 0666 & ~umask) == 0;
    const int modeError = errno;
    ::close(fd);
    temporary_ = name.data();
    if (!moded) {
        error = systemError("create", path_, modeError != 0 ? modeError : EIO);
        return false;
    }
    return true;
}

bool PendingOutput::commit(std::string& error) {
    errno = 0;
    if (replace_) {
        if (checkOutput(path_, true) == OutputCheck::NotAFile) {
            error = "cannot write " + path_ + ": it exists and is not a regular file";
            return false;
        }
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            error = systemError("write", path_, errno != 0 ? errno : EIO);
            return false;
        }
    } else {
        // link fails if the name is taken, where rename would replace what is there.
        if (::link(temporary_.c_str(), path_.c_str()) != 0) {
            const int cause = errno != 0 ? errno : EIO;
            error = cause == EEXIST ? path_ + " exists (use --force to replace it)"
                                    : systemError("write", path_, cause);
            return false;
        }
        ::unlink(temporary_.c_str());
    }
    committed_ = true;
    return true;
}

}  // namespace lumacoil::comshot
