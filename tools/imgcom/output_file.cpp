#include "tools/imgcom/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace lumacoil::imgcom {

namespace {

namespace fs = std::filesystem;

std::string reasonOf(int error) { return std::strerror(error); }

// The temporary file being written, where a signal handler can find it: the handler may only
// call async-signal-safe functions, so the name is prepared here beforehand and mkstemp fills
// it in place. While `gTemporaryInUse` is set, an interrupting signal removes that name.
char gTemporaryName[PATH_MAX];
std::atomic<bool> gTemporaryInUse{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

// Ctrl-C, kill or a closed terminal while a file is being written: remove the temporary file,
// then die of the signal as the default action would (the handler is reset on entry).
extern "C" void removeTemporaryAndDie(int signal) {
    if (gTemporaryInUse.load()) ::unlink(gTemporaryName);
    ::raise(signal);
}

void forgetTemporary() { gTemporaryInUse.store(false); }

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

void guardOutputFiles() {
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current {};
            // A signal that the caller ignores (nohup, a background job) stays ignored.
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = removeTemporaryAndDie;
            cleanup.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
            ::sigemptyset(&cleanup.sa_mask);
            ::sigaction(signal, &cleanup, nullptr);
        }
        // Past a file size limit (ulimit -f) a write then fails with EFBIG, reported against
        // its file like a full disk, instead of the signal killing the batch mid-write (or
        // libvips' code generator, whose scratch file meets the limit first).
        ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)installed;
}

bool writeWholeFile(const fs::path& target, std::span<const std::uint8_t> bytes, bool replace,
                    std::string& error) {
    std::error_code ignored;
    const fs::file_status existing = fs::symlink_status(target, ignored);
    if (!replace && fs::exists(existing)) {
        error = "exists (use --force to replace it)";
        return false;
    }
    // --force replaces a file, never a device, a pipe or a socket: renaming onto /dev/null
    // would take the device away from every program on the machine.
    if (fs::exists(existing) && !fs::is_regular_file(existing) && !fs::is_symlink(existing) &&
        !fs::is_directory(existing)) {
        error = "not a regular file";
        return false;
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof gTemporaryName) {
        error = reasonOf(ENAMETOOLONG);
        return false;
    }
    guardOutputFiles();
    std::memcpy(gTemporaryName, pattern.c_str(), pattern.size() + 1);
    // In use from before the file exists, so that no moment leaves it unguarded; until mkstemp
    // has made it, removing the name removes nothing.
    gTemporaryInUse.store(true);
    const int fd = ::mkstemp(gTemporaryName);
    if (fd < 0) {
        error = reasonOf(errno);
        forgetTemporary();
        return false;
    }
    const std::string temporary(gTemporaryName);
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
    forgetTemporary();
    return ok;
}

bool sameExistingFile(const fs::path& first, const fs::path& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

}  // namespace lumacoil::imgcom
