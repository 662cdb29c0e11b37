#include "hostio/cleanup/prepared_name.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace lumacoil::hostio {

namespace {

// A slot is free, being filled (its name not yet whole) or published. The cleanup reads only
// published slots, so that it never sees a name half written, on this thread or another.
enum SlotState : int { kFree, kFilling, kPublished };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

Slot slots[PreparedName::kSlots];

}  // namespace

PreparedName::PreparedName(PreparedName&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

PreparedName& PreparedName::operator=(PreparedName&& other) noexcept {
    if (this != &other) {
        withdraw();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

int PreparedName::publish(std::string_view path, PreparedName& name) {
    name.withdraw();
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
    for (int index = 0; index < kSlots; ++index) {
        Slot& slot = slots[index];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        path.copy(slot.path, path.size());
        slot.path[path.size()] = '\0';
        slot.state.store(kPublished, std::memory_order_release);
        name.slot_ = index;
        return 0;
    }
    return EMFILE;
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

}  // namespace lumacoil::hostio
