// The cleanup of a prepared name: a temporary file that an interruption must not leave behind.
//
// A program that writes a file under a temporary name publishes that name here while the file
// exists; the interruption (interruptions.hpp) then removes every published name with
// async-signal-safe calls alone (fixed buffers, lock-free flags, unlink), so that a signal
// handler may do it too. The name is published inside an interruption window, from just after
// the file is made, so that no interruption finds the file made but not listed, nor a name half
// written; and withdrawn once the file is gone or renamed, so that a name someone else may take
// since is never removed.
#pragma once

#include <string_view>

namespace lumacoil::hostio {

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

    // Publishes `path` (call it inside an interruption window, right after making the file).
    // 0 when published; ENAMETOOLONG for a path longer than the host's limit, EMFILE when
    // kSlots names are published already.
    [[nodiscard]] static int publish(std::string_view path, PreparedName& name);

    [[nodiscard]] bool isPublished() const { return slot_ >= 0; }
    // An interruption no longer removes the name.
    void withdraw();

private:
    int slot_ = -1;
};

// Removes every published name. Async-signal-safe: for a signal handler.
void removePreparedNames() noexcept;

}  // namespace lumacoil::hostio
