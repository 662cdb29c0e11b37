// The cleanup of a prepared name: a temporary file that an interruption must not leave behind.
//
// A program that writes a file under a temporary name publishes that name here while the file
// exists; a signal handler then removes every published name with async-signal-safe calls
// alone (fixed buffers, lock-free flags, unlink). The name is published with the interrupting
// signals held back, from just after the file is made, so that no interruption finds the file
// made but not listed, nor a name half written; and withdrawn once the file is gone or renamed,
// so that a name someone else may take since is never removed.
#pragma once

#include <signal.h>

#include <array>
#include <string_view>

#include "hostio/host_error.hpp"

namespace lumacoil::hostio {

// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), a request to stop (SIGTERM) and a lost terminal (SIGHUP).
inline constexpr std::array<int, 4> kInterruptingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The interrupting signals as a set, for a handler's mask.
[[nodiscard]] sigset_t interruptingSignals();

// Holds the interrupting signals back in this thread for its lifetime; one that arrives
// meanwhile is taken as soon as they are let through again. Nests.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t saved_{};
};

// A name in the list that removePreparedNames() empties; withdrawn when the object goes.
class PreparedName {
public:
    // Room for a few files at once: comshot writes two outputs, the others one.
    static constexpr int kSlots = 4;

    PreparedName() = default;
    ~PreparedName() { withdraw(); }
    PreparedName(PreparedName&& other) noexcept;
    PreparedName& operator=(PreparedName&& other) noexcept;
    PreparedName(const PreparedName&) = delete;
    PreparedName& operator=(const PreparedName&) = delete;

    // Publishes `path` (call it with the interruptions held, right after making the file).
    // Fails with ENAMETOOLONG for a path longer than the host's limit, and with EMFILE when
    // kSlots names are published already.
    [[nodiscard]] static HostError publish(std::string_view path, PreparedName& name);

    [[nodiscard]] bool isPublished() const { return slot_ >= 0; }
    // An interruption no longer removes the name.
    void withdraw();

private:
    int slot_ = -1;
};

// Removes every published name. Async-signal-safe: for a signal handler.
void removePreparedNames() noexcept;

// Ends the process as `signal`'s default action ends it: the default is put back, the signal
// let through on this thread and raised again, so that a parent that waits learns that the
// process was stopped by that signal. Async-signal-safe: for a handler.
void endAsTheSignalDoes(int signal) noexcept;

// From now on, an interrupting signal removes the published names and then ends the process
// by that same signal, as its default action would (the parent sees it killed by SIGINT, ...).
// A signal the caller ignores (nohup, a background job) stays ignored. Doing it twice changes
// nothing.
void removePreparedNamesOnInterruption();

}  // namespace lumacoil::hostio
