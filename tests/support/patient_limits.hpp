// The emulated PC's limits for a test that runs a sound program to see what it does.
//
// The machine's time budget protects a user of comshot from a program that never ends; on a
// busy machine a sanitizer build can pass it on a sound viewer that decodes 64,000 literals,
// and the test then fails on the time its neighbours took. Here only a generous time budget
// stands (within the test's own time limit), and the block budget, which counts work done and
// not time, still ends a runaway. A test about the budgets themselves sets its own.
#pragma once

#include <chrono>

#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"

namespace lumacoil::testing {

inline pc::RunLimits patientLimits() {
    pc::RunLimits limits;
    limits.maxTime = std::chrono::minutes(2);
    return limits;
}

// The same for a run in a child process: its wall time is the machine's time budget and then
// some, so that the child's answer, not a busy machine, ends the run. CPU time and memory keep
// their limits, which a neighbour cannot use up.
inline pc::ChildLimits patientChildLimits() {
    pc::ChildLimits limits;
    limits.wallTime = std::chrono::minutes(3);
    return limits;
}

}  // namespace lumacoil::testing
