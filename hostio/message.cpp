/*
 * Sends a message straight to the standard error descriptor, resuming after partial writes and
 * interrupted calls.
 */
#include "hostio/message.hpp"

#include <unistd.h>

#include <cerrno>

namespace lumacoil::hostio {

void sayOnStandardError(std::string_view message) {
    while (!message.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
        if (written < 0 && errno == EINTR) continue;
        // Zero ends it too: retrying without progress could loop for ever.
        if (written <= 0) return;
        message.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace lumacoil::hostio
