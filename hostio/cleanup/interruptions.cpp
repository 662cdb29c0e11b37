#include "hostio/cleanup/interruptions.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hostio/cleanup/prepared_name.hpp"

namespace lumacoil::hostio {

namespace {

// Held by every open window, and by the thread that ends the process once it has a signal:
// recursive, since windows nest. Never destroyed, so that a signal taken while the program
// exits still finds it.
std::recursive_mutex& windows() {
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

// The signals that the process's own thread takes: empty until it runs.
sigset_t watchedSignals;
std::atomic<bool> watching{false};
std::atomic<bool> waiting{false};

[[noreturn]] void removePreparedNamesAndEnd(int signal) {
    removePreparedNames();
    endAsTheSignalDoes(signal);
    ::_exit(128 + signal);  // not reached: each signal's default action ends the process
}

// A signal sent to this thread alone, which no other thread can take: ends the process here,
// inside the window, as the watching thread would.
void takeSignalSentHere() {
    if (!watching.load(std::memory_order_acquire)) return;
    const timespec now{};
    const int signal = ::sigtimedwait(&watchedSignals, nullptr, &now);
    if (signal > 0) removePreparedNamesAndEnd(signal);
}

// The one place where interruptions are taken, in a thread of its own.
[[noreturn]] void watchInterruptions() {
    for (;;) {
        int signal = 0;
        if (::sigwait(&watchedSignals, &signal) != 0) continue;
        waiting.store(true, std::memory_order_release);
        windows().lock();  // waits for the open windows; never let go, the process ends
        removePreparedNamesAndEnd(signal);
    }
}

}  // namespace

void endAsTheSignalDoes(int signal) noexcept {
    struct sigaction host {};
    host.sa_handler = SIG_DFL;
    sigemptyset(&host.sa_mask);
    sigaction(signal, &host, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

sigset_t interruptingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterruptingSignals) sigaddset(&set, signal);
    return set;
}

InterruptionsHeld::InterruptionsHeld() {
    const sigset_t held = interruptingSignals();
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
    windows().lock();
    takeSignalSentHere();
}

InterruptionsHeld::~InterruptionsHeld() {
    takeSignalSentHere();
    windows().unlock();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

bool anInterruptionWaits() { return waiting.load(std::memory_order_acquire); }

void removePreparedNamesOnInterruption() {
    static const bool started = [] {
        sigemptyset(&watchedSignals);
        for (const int signal : kInterruptingSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
            sigaddset(&watchedSignals, signal);
        }
        pthread_sigmask(SIG_BLOCK, &watchedSignals, nullptr);
        watching.store(true, std::memory_order_release);
        std::thread(watchInterruptions).detach();
        return true;
    }();
    (void)started;
}

}  // namespace lumacoil::hostio
