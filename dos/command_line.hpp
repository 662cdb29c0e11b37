// The command tail, and the words the tools take as their arguments.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumacoil::dos {

inline constexpr std::size_t kCommandTailLimit = 127;

// Joins host arguments the way DOS hands them over: one blank between them, cut to 127
// characters.
[[nodiscard]] std::string joinCommandTail(int argc, const char* const* argv);

// Argument n (counted from 1) of a command tail: the n-th maximal run of characters whose
// codes are above 32. Quotation marks mean nothing; an argument beyond the last is empty.
[[nodiscard]] std::string commandArgument(std::string_view tail, int n);

}  // namespace lumacoil::dos
