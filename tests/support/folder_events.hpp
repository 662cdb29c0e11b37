// Waiting for a program to reach a point that shows in a folder: a file it creates or opens.
// The wait ends on the event itself, or as soon as the program has ended without it, so that
// a test neither sleeps on a guess of how long the program takes nor waits for ever on one
// that went wrong.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace lumacoil::testing {

class FolderEvents {
public:
    // Watches `folder` for the inotify events in `mask` (IN_CREATE, IN_OPEN...). Made before
    // the program starts, so that none of its events is missed.
    FolderEvents(const std::filesystem::path& folder, std::uint32_t mask);
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until an event names the file `name` in the folder (true), or until the process
    // `program` has ended (false). The process is not reaped: its status stays for waitpid.
    [[nodiscard]] bool waitFor(const std::string& name, pid_t program) const;

private:
    int inotify_ = -1;
};

}  // namespace lumacoil::testing
