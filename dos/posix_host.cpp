#include "dos/posix_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/command_line.hpp"

namespace lumacoil::dos {

namespace {

// The signals that end a run early: Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT, the host's nearest
// thing to Ctrl-Break), and a request to stop (SIGTERM) or a lost terminal (SIGHUP).
using hostio::kInterruptingSignals;
using hostio::InterruptionsHeld;

// The run's temporary file, which an interrupted run removes, is a prepared name: published
// once the file is made and withdrawn once it is gone, both with the interrupting signals held
// back, so the handler sees either no file or a file of this run's, never a name half written
// or one that another process may have taken since. Names are at most 79 characters; a longer
// one than this is no DOS path at all.
constexpr std::size_t kTemporaryNameCapacity = 256;

// Ends the run at once, without a message, after removing the temporary file if it exists.
// Ctrl-C and Ctrl-Break end it with exit code 255. SIGTERM and SIGHUP end the process as the
// host ends it for that signal (the shell shows 128 + the signal): the default action is put
// back and the signal raised again, so that a parent that waits for the program learns that
// it was stopped by the signal. Only async-signal-safe calls are made here.
extern "C" void endRunOnSignal(int signal) {
    hostio::removePreparedNames();
    if (signal == SIGINT || signal == SIGQUIT) _exit(kBreakExitCode);
    hostio::endAsTheSignalDoes(signal);
    _exit(128 + signal);  // not reached: the default action of both signals ends the process
}

// A standard descriptor that the caller left closed is opened on /dev/null before any file is
// opened: a file opened later would otherwise take its number and become the console (the
// report written into the picture). It is opened in the direction opposite to its use, stdin
// for writing and stdout and stderr for reading: a console that was closed stays a console
// that cannot be written, and every write to it fails with error 6, as DOS answers a write to
// a closed handle. Without /dev/null the process ends with the error number before anything
// is touched, since nothing can be reported.
void occupyStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) _exit(opened < 0 ? errorNumberFromErrno(errno, Direction::Other) : kInvalidHandle);
    }
}

}  // namespace

PosixHost::PosixHost(int argc, const char* const* argv)
    : commandTail_(joinCommandTail(argc, argv)), arena_(new std::uint8_t[kPoolSize]),
      pool_(std::span(arena_.get(), kPoolSize)) {
    occupyStandardDescriptors();
}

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
bool isReadOnlyFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool isReadOnlyFile(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && isReadOnlyFile(info);
}

// An exclusive creation follows no link: a link of that name is a name taken, like a file.
constexpr int kExclusiveCreation = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;

// How often create() takes the name again when another process puts something there between
// the removal and the creation.
constexpr int kReplaceAttempts = 3;

}  // namespace

ErrorNumber PosixHost::openExisting(const std::string& name, FileHandle& handle) {
    // Read and write access, as for every existing file: a file that cannot be written
    // cannot be loaded either. A directory is refused the same way.
    handle = kNoFile;
    if (isReadOnlyFile(name)) return kAccessDenied;
    return openWith(name, O_RDWR, handle);
}

ErrorNumber PosixHost::create(const std::string& name, FileHandle& handle) {
    // DOS replaces the file of that name, and DOS has no links: so what stands under the name
    // is removed, a link as a link, and a new file is made there by an exclusive creation.
    // Writing through the name could reach another file: the target of a symbolic link, live,
    // dangling or in another directory, or the other names of a hard-linked file. Opening with
    // O_TRUNC would follow such a link; the exclusive creation never does, so a link put
    // under the name after the removal fails the creation instead of being written through.
    // A read-only file is refused before anything is lost, as DOS refuses it; a link is never
    // read-only, whatever its target.
    handle = kNoFile;
    ErrorNumber error = kNoError;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode) || isReadOnlyFile(info)) return kAccessDenied;
            if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
                return errorNumberFromErrno(errno, Direction::Other);
            }
        }
        error = openWith(name, kExclusiveCreation, handle);
        if (error != kFileExists) return error;
    }
    return error;
}

ErrorNumber PosixHost::createNew(const std::string& name, FileHandle& handle) {
    handle = kNoFile;
    if (name.size() >= kTemporaryNameCapacity) return kPathNotFound;
    const InterruptionsHeld held;
    const ErrorNumber error = openWith(name, kExclusiveCreation, handle);
    if (error == kNoError) {
        // A name that short always has room: the run prepares one at a time, and the list
        // holds several.
        static_cast<void>(hostio::PreparedName::publish(name, temporary_));
        temporaryName_ = name;
    }
    return error;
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
    const InterruptionsHeld held;
    const bool removed = ::unlink(name.c_str()) == 0;
    const int failure = removed ? 0 : errno;
    // Once the temporary file is gone its name may be taken by anyone: an interruption must
    // no longer remove it.
    if ((removed || failure == ENOENT) && temporary_.isPublished() && name == temporaryName_) temporary_.withdraw();
    return removed ? kNoError : errorNumberFromErrno(failure, Direction::Other);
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

namespace {

// A signal that the caller set to be ignored stays ignored (a program started by nohup keeps
// running when the terminal goes away); every other interrupting signal ends the run.
void takeOverSignal(int signal, struct sigaction& saved) {
    sigaction(signal, nullptr, &saved);
    if (saved.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = endRunOnSignal;
    action.sa_mask = hostio::interruptingSignals();  // one interruption at a time
    sigaction(signal, &action, nullptr);
}

}  // namespace

void PosixHost::takeOverBreakHandling() {
    static_assert(kInterruptingSignals.size() == std::tuple_size_v<decltype(savedSignals_)>);
    for (std::size_t i = 0; i < savedSignals_.size(); ++i) takeOverSignal(kInterruptingSignals[i], savedSignals_[i]);
    // A console that has gone away must fail a write, not kill the run without its exit code.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipe_);
    breakTaken_ = true;
}

void PosixHost::restoreBreakHandling() {
    if (!breakTaken_) return;
    for (std::size_t i = 0; i < savedSignals_.size(); ++i) sigaction(kInterruptingSignals[i], &savedSignals_[i], nullptr);
    sigaction(SIGPIPE, &savedPipe_, nullptr);
    breakTaken_ = false;
}

}  // namespace lumacoil::dos
