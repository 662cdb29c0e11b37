// The entry of a DOS program's own code, which each tool defines (tools/*/dos_main.cpp).
#pragma once

#include "dos/dos_host.hpp"

namespace lumacoil::dos {

// The exit code when the program cannot go on (no heap left, a broken invariant): DOS's
// "general failure", a code no run ends with otherwise.
inline constexpr int kInternalFailureExitCode = 253;
// The exit code when DOS has less than the program's own 64 KB to load it into: the tools'
// code for too little memory.
inline constexpr int kProgramTooLargeExitCode = 1;

[[nodiscard]] int programMain();

}  // namespace lumacoil::dos
