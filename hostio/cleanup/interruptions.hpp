// Interruptions: the signals that end a program early, and where they are taken.
//
// A program that writes outputs under temporary names (pending_output.hpp) must never be
// ended between making a temporary file and publishing its name, nor between renaming or
// removing it and withdrawing its name: the first leaves the file behind, the second may
// remove a name someone else has taken since. Those steps are interruption windows.
//
// Threads make this a matter for the whole process: a signal sent to a process goes to any of
// its threads that does not hold it back, libvips' workers and the search's threads among them.
// So removePreparedNamesOnInterruption(), called before any other thread starts, holds the
// interrupting signals back in the thread that calls it, and so in every thread started
// afterwards (a thread inherits its creator's mask), and takes them in one thread of its own,
// which waits for any open window to close before it removes the prepared names and ends the
// process. A signal sent to one thread alone, which only that thread can take, is taken when
// that thread opens or closes a window.
#pragma once

#include <signal.h>

#include <array>

namespace lumacoil::hostio {

// Ctrl-C (SIGINT), Ctrl-\ (SIGQUIT), a request to stop (SIGTERM) and a lost terminal (SIGHUP).
inline constexpr std::array<int, 4> kInterruptingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The interrupting signals as a set, for a handler's mask.
[[nodiscard]] sigset_t interruptingSignals();

// An interruption window for its lifetime: the interrupting signals are held back in this
// thread (one that arrives meanwhile is taken once they are let through again, by a handler),
// and the thread that takes them for the process waits until the window closes. Nests.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
    sigset_t saved_{};
};

// Ends the process as `signal`'s default action ends it: the default is put back, the signal
// let through on this thread and raised again, so that a parent that waits learns that the
// process was stopped by that signal. Async-signal-safe: for a handler.
void endAsTheSignalDoes(int signal) noexcept;

// From now on, an interrupting signal removes the published names and then ends the process
// by that same signal, as its default action would (the parent sees it killed by SIGINT, ...).
// Call it first, before any other thread starts (see above). A signal the caller ignores
// (nohup, a background job) stays ignored. Doing it twice changes nothing.
void removePreparedNamesOnInterruption();

// True once the thread that takes the interruptions has one and waits for the open windows
// to close: what a test of a window waits for before it closes the window.
[[nodiscard]] bool anInterruptionWaits();

}  // namespace lumacoil::hostio
