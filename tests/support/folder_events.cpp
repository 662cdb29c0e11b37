#include "tests/support/folder_events.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace lumacoil::testing {

namespace {

// A descriptor that becomes readable when the process ends, even as a zombie not yet reaped.
int processEnd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether the events read into `events` name `name`.
bool names(const char* events, ssize_t length, const std::string& name) {
    for (ssize_t at = 0; at < length;) {
        inotify_event event{};
        std::memcpy(&event, events + at, sizeof event);
        const char* eventName = events + at + static_cast<ssize_t>(sizeof event);
        if (event.len > 0 && name == eventName) return true;
        at += static_cast<ssize_t>(sizeof event + event.len);
    }
    return false;
}

}  // namespace

FolderEvents::FolderEvents(const std::filesystem::path& folder, std::uint32_t mask)
    : inotify_(::inotify_init1(IN_CLOEXEC)) {
    if (inotify_ < 0 || ::inotify_add_watch(inotify_, folder.c_str(), mask) < 0)
        throw std::runtime_error("cannot watch " + folder.string() + ": " + std::strerror(errno));
}

FolderEvents::~FolderEvents() { ::close(inotify_); }

bool FolderEvents::waitFor(const std::string& name, pid_t program) const {
    const int ended = processEnd(program);
    if (ended < 0) throw std::runtime_error(std::string("cannot follow the program: ") + std::strerror(errno));
    alignas(inotify_event) std::array<char, 4096> events{};
    bool seen = false;
    for (;;) {
        std::array<pollfd, 2> ready{{{inotify_, POLLIN, 0}, {ended, POLLIN, 0}}};
        if (::poll(ready.data(), ready.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The events come first: a program that made the file and then ended still made it.
        if ((ready[0].revents & POLLIN) != 0) {
            const ssize_t got = ::read(inotify_, events.data(), events.size());
            if (got > 0 && names(events.data(), got, name)) {
                seen = true;
                break;
            }
            continue;
        }
        if (ready[1].revents != 0) break;
    }
    ::close(ended);
    return seen;
}

}  // namespace lumacoil::testing
