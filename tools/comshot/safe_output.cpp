#include "tools/comshot/safe_output.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace lumacoil::comshot {

namespace {

std::string systemError(const char* what, const std::string& path, int error) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

// The temporary files being written, for a signal's handler to remove: fixed buffers, since
// the handler may only call what is async-signal-safe. comshot has two outputs at the most.
constexpr int kPendingSlots = 4;
constexpr std::size_t kPendingPathBytes = 4096;
char pendingPaths[kPendingSlots][kPendingPathBytes];
volatile std::sig_atomic_t pendingInUse[kPendingSlots];

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndEnd(int signal) {
    for (int slot = 0; slot < kPendingSlots; ++slot)
        if (pendingInUse[slot] != 0) ::unlink(pendingPaths[slot]);
    // Ended by the signal itself, as the caller expects of an interrupted program.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void catchInterruptions() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    for (const int signal : kInterruptions) {
        struct sigaction current {};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction removing {};
        removing.sa_handler = removePendingAndEnd;
        sigemptyset(&removing.sa_mask);
        for (const int other : kInterruptions) sigaddset(&removing.sa_mask, other);
        ::sigaction(signal, &removing, nullptr);
    }
}

// Puts `path` in a free slot; -1 if there is none or the path is too long (the file is then
// still removed on every other way out, only not from a signal's handler).
int holdPending(const std::string& path) {
    catchInterruptions();
    if (path.size() >= kPendingPathBytes) return -1;
    for (int slot = 0; slot < kPendingSlots; ++slot) {
        if (pendingInUse[slot] != 0) continue;
        std::memcpy(pendingPaths[slot], path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pendingInUse[slot] = 1;
        return slot;
    }
    return -1;
}

void releasePending(int slot) {
    if (slot >= 0) pendingInUse[slot] = 0;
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
    releasePending(slot_);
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
    // The interruptions wait while the file is made and put in the list, so that none finds
    // it made but not listed.
    sigset_t interruptions;
    sigset_t before;
    sigemptyset(&interruptions);
    for (const int signal : kInterruptions) sigaddset(&interruptions, signal);
    ::sigprocmask(SIG_BLOCK, &interruptions, &before);
    const int fd = ::mkstemp(name.data());
    const int madeError = errno;
    if (fd >= 0) slot_ = holdPending(name.data());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = madeError;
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
    releasePending(slot_);
    slot_ = -1;
    return true;
}

}  // namespace lumacoil::comshot
