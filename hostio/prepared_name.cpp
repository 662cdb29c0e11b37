/*
 * Keeps a small fixed table of file names that a signal handler unlinks before the process ends by
 * that signal. publish claims a free slot and fills it, withdraw frees it, and the handler walks
 * the table without locks or allocation, going by the atomic state of each slot. InterruptionsHeld
 * blocks the signals around steps that must not be split. Until removePreparedNamesOnInterruption
 * has run, publishing a name has no effect on what a signal does.
 */
#include "hostio/prepared_name.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumacoil::hostio {

namespace {

// A slot is free, being filled (its name not yet whole) or published. The handler reads only
// published slots, so that it never sees a name half written, on this thread or another.
enum SlotState : int { kFree, kFilling, kPublished };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

Slot slots[PreparedName::kSlots];

extern "C" void removePreparedNamesAndEnd(int signal) {
    removePreparedNames();
    endAsTheSignalDoes(signal);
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
    // While a handler runs, its signal is blocked, so raise alone would leave it pending. The
    // default action goes back before the unblocking, or a second signal already pending would
    // enter the handler again.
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
}

// The saved mask is put back, not simply cleared, so an inner holder leaves the signals blocked
// for the outer one.
InterruptionsHeld::~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

PreparedName::PreparedName(PreparedName&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

PreparedName& PreparedName::operator=(PreparedName&& other) noexcept {
    if (this != &other) {
        withdraw();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

HostError PreparedName::publish(std::string_view path, PreparedName& name) {
    name.withdraw();
    // The terminating zero needs a byte of its own, so PATH_MAX - 1 bytes is the longest path that
    // fits.
    if (path.size() >= PATH_MAX) return HostError::system(Step::Create, ENAMETOOLONG);
    for (int index = 0; index < kSlots; ++index) {
        Slot& slot = slots[index];
        // Set anew for each slot: a failed exchange overwrites it with the state it found.
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        path.copy(slot.path, path.size());
        slot.path[path.size()] = '\0';
        // Release, paired with the acquire in removePreparedNames: whoever sees kPublished sees
        // the whole path too.
        slot.state.store(kPublished, std::memory_order_release);
        name.slot_ = index;
        return HostError::none();
    }
    return HostError::system(Step::Create, EMFILE);
}

void PreparedName::withdraw() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}

void removePreparedNames() noexcept {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kPublished) ::unlink(slot.path);
}

void removePreparedNamesOnInterruption() {
    static const bool installed = [] {
        for (const int signal : kInterruptingSignals) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
            struct sigaction removing {};
            removing.sa_handler = removePreparedNamesAndEnd;
            removing.sa_mask = interruptingSignals();  // one interruption at a time
            sigaction(signal, &removing, nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace lumacoil::hostio
