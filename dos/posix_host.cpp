#include "dos/posix_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/command_line.hpp"

namespace lumacoil::dos {

namespace {

// Ctrl-C (SIGINT) and Ctrl-\ (SIGQUIT, the host's nearest thing to Ctrl-Break) end the run
// at once with exit code 255 and no message. Only async-signal-safe calls are allowed here.
extern "C" void endRunOnBreak(int) { _exit(kBreakExitCode); }

}  // namespace

PosixHost::PosixHost(int argc, const char* const* argv)
    : commandTail_(joinCommandTail(argc, argv)), arena_(std::make_unique_for_overwrite<std::uint8_t[]>(kPoolSize)),
      pool_(std::span(arena_.get(), kPoolSize)) {}

ErrorNumber PosixHost::openWith(const std::string& name, int flags, FileHandle& handle) {
    handle = kNoFile;
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errorNumberFromErrno(errno, Direction::Other);
    handle = fd;
    return kNoError;
}

namespace {

// The host's counterpart of the DOS read-only attribute: a regular file that nobody may write.
// Checked by its mode rather than left to open(), which lets root write to any file.
bool isReadOnlyFile(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

ErrorNumber PosixHost::openExisting(const std::string& name, FileHandle& handle) {
    // Read and write access, as for every existing file: a file that cannot be written
    // cannot be loaded either. A directory is refused the same way.
    handle = kNoFile;
    if (isReadOnlyFile(name)) return kAccessDenied;
    return openWith(name, O_RDWR, handle);
}

ErrorNumber PosixHost::create(const std::string& name, FileHandle& handle) {
    // DOS does not replace a read-only file: the creation is refused before anything is lost.
    handle = kNoFile;
    if (isReadOnlyFile(name)) return kAccessDenied;
    return openWith(name, O_RDWR | O_CREAT | O_TRUNC, handle);
}

ErrorNumber PosixHost::createNew(const std::string& name, FileHandle& handle) {
    return openWith(name, O_RDWR | O_CREAT | O_EXCL, handle);
}

Transfer PosixHost::read(FileHandle handle, std::span<std::uint8_t> into) {
    Transfer done;
    while (done.moved < into.size()) {
        const ssize_t n = ::read(handle, into.data() + done.moved, into.size() - done.moved);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            done.error = errorNumberFromErrno(errno, Direction::Reading);
            break;
        }
        if (n == 0) break;  // end of file: a short transfer, which the caller judges
        done.moved += static_cast<std::size_t>(n);
    }
    return done;
}

Transfer PosixHost::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
    Transfer done;
    while (done.moved < bytes.size()) {
        const ssize_t n = ::write(handle, bytes.data() + done.moved, bytes.size() - done.moved);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A full disk moves fewer bytes than asked, which DOS reports as error 101.
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            done.error = errorNumberFromErrno(errno, Direction::Writing);
            break;
        }
        done.moved += static_cast<std::size_t>(n);
    }
    return done;
}

ErrorNumber PosixHost::close(FileHandle handle) {
    if (::close(handle) != 0 && errno != EINTR) {
        return errorNumberFromErrno(errno, Direction::Writing);
    }
    return kNoError;
}

ErrorNumber PosixHost::remove(const std::string& name) {
    struct stat info {};
    // DOS erases files only; a directory of that name is access denied, not rmdir'ed.
    if (::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return kAccessDenied;
    if (::unlink(name.c_str()) != 0) return errorNumberFromErrno(errno, Direction::Other);
    return kNoError;
}

bool PosixHost::sameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool PosixHost::consoleIsDevice() const {
    struct stat info {};
    return ::fstat(STDOUT_FILENO, &info) == 0 && S_ISCHR(info.st_mode);
}

ErrorNumber PosixHost::writeConsole(std::span<const std::uint8_t> bytes) {
    const Transfer done = write(STDOUT_FILENO, bytes);
    if (done.error != kNoError) return done.error;
    return done.moved < bytes.size() ? kDiskWriteError : kNoError;
}

void PosixHost::takeOverBreakHandling() {
    struct sigaction action {};
    action.sa_handler = endRunOnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &savedInterrupt_);
    sigaction(SIGQUIT, &action, &savedQuit_);
    // A console that has gone away must fail a write, not kill the run without its exit code.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipe_);
    breakTaken_ = true;
}

void PosixHost::restoreBreakHandling() {
    if (!breakTaken_) return;
    sigaction(SIGINT, &savedInterrupt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    sigaction(SIGPIPE, &savedPipe_, nullptr);
    breakTaken_ = false;
}

}  // namespace lumacoil::dos
