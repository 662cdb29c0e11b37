/*
 * Builds a DOS-style command tail from the host's arguments and picks single words out of it
 * again.
 */
#include "dos/command_line.hpp"

namespace lumacoil::dos {

namespace {
// Without the cast, characters from 128 up would be negative where char is signed, and would split
// words.
bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string joinCommandTail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
        if (tail.size() >= kCommandTailLimit) break;
    }
    if (tail.size() > kCommandTailLimit) tail.resize(kCommandTailLimit);
    return tail;
}

std::string commandArgument(std::string_view tail, int n) {
    std::size_t pos = 0;
    // Words are counted from 1, so an n below 1 matches none and the scan ends with an empty
    // string.
    for (int word = 1;; ++word) {
        while (pos < tail.size() && isSeparator(tail[pos])) ++pos;
        if (pos == tail.size()) return {};
        std::size_t end = pos;
        while (end < tail.size() && !isSeparator(tail[end])) ++end;
        if (word == n) return std::string(tail.substr(pos, end - pos));
        pos = end;
    }
}

}  // namespace lumacoil::dos
