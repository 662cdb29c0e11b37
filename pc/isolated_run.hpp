// A run of the emulated PC in a child process, with limits on its memory, CPU time and wall
// time, so that nothing the program does (nor a fault of the engine it drives) can crash,
// exhaust or hang the caller.
//
// The engine has faults of its own that a program can reach: some instructions crash it
// (those known are stopped before they run, see block_counting.hpp), and code that keeps
// rewriting itself makes it translate without end. In the child, a crash, an exhausted memory
// or CPU-time limit, or a child that does not answer in time becomes a RunResult that ends
// with Ending::EmulatorFailed and says what happened and where the program was.
//
// Forking from a process with several threads is only safe when the others hold no locks the
// child needs; comshot is single-threaded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

struct RunProgress;

struct ChildLimits {
    // Memory the child may use beyond the 1 GB of address space that the engine reserves for
    // translated code at start (Unicorn 2.0.1 has no smaller setting).
    std::uint64_t memoryBytes = std::uint64_t{512} << 20;
    std::chrono::seconds cpuTime{10};
    // The whole run, start of the child to its answer.
    std::chrono::milliseconds wallTime{10'000};
};

// runViewer in a child process. RunLimits::maxTime should stay below the wall time, so that a
// program that does not end is stopped by the machine's own budget, with its diagnosis.
[[nodiscard]] RunResult runViewerIsolated(std::span<const std::uint8_t> comFile, const RunLimits& limits = {},
                            const ChildLimits& childLimits = {});

// What the diagnosis says of a child that a sanitizer stopped, in a fuzz build (the only one
// where the child's standard error, and so the report, reaches the caller's).
inline constexpr std::string_view kSanitizerReportInChild =
    "a sanitizer reported an error in it, on standard error";

namespace detail {

// Runs `work` in a child process under `limits` and brings its RunResult back; `work` gets the
// shared progress record to keep up to date. Exposed for the tests, which give it work that
// crashes, loops or allocates without end.
[[nodiscard]] RunResult runInChild(const std::function<RunResult(volatile RunProgress*)>& work,
                     const ChildLimits& limits);

}  // namespace detail

}  // namespace lumacoil::pc
