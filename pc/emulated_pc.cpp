/*
 * Runs a program on a machine built for that one call, names the way it ended, and packs the
 * captured palette and pixels into one byte string.
 */
#include "pc/emulated_pc.hpp"

#include "pc/machine.hpp"

namespace lumacoil::pc {

// The views point at string literals, so they stay valid for the whole process.
std::string_view endingName(Ending ending) {
    switch (ending) {
        case Ending::Exited:
            return "exited";
        case Ending::EndedByInt20:
            return "ended by INT 20h";
        case Ending::UnsupportedInterrupt:
            return "unsupported interrupt";
        case Ending::UnsupportedFunction:
            return "unsupported function";
        case Ending::UnsupportedPort:
            return "unsupported port";
        case Ending::PortRead:
            return "port read";
        case Ending::InvalidOpcode:
            return "invalid opcode";
        case Ending::CpuException:
            return "CPU exception";
        case Ending::MemoryViolation:
            return "memory violation";
        case Ending::Halted:
            return "halted";
        case Ending::BlockBudgetExhausted:
            return "block budget exhausted";
        case Ending::TimeBudgetExhausted:
            return "time budget exhausted";
        case Ending::FileTooLarge:
            return "file too large";
        case Ending::EngineError:
            return "engine error";
        case Ending::UnsafeInstruction:
            return "unsafe instruction";
        case Ending::ProtectedModeSwitch:
            return "protected mode switch";
        case Ending::RanPastTheEnd:
            return "ran past the end";
        case Ending::EmulatorFailed:
            return "emulator failed";
    }
    // Every enumerator returns above, so only a value cast from outside the enum gets here.
    return "unknown";
}

RunResult runViewer(std::span<const std::uint8_t> comFile, const RunLimits& limits) {
    // Starts out as EngineError with a zeroed screen and DAC, which is what a run that set nothing
    // would report.
    RunResult result;
    Machine(limits, result).run(comFile);
    return result;
}

std::vector<std::uint8_t> rawImage(const RunResult& result) {
    std::vector<std::uint8_t> raw;
    raw.reserve(kRawImageBytes);
    // The DAC goes first, its 6-bit values unscaled, so pixel (10, 2) lands at 768 + 2 * 320 + 10
    // = 1418.
    raw.insert(raw.end(), result.dac.begin(), result.dac.end());
    raw.insert(raw.end(), result.screen.begin(), result.screen.end());
    return raw;
}

}  // namespace lumacoil::pc
