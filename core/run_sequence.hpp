// The one sequence of steps that both tools run, from the banner to the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversion_result.hpp"
#include "dos/host.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

// Converts the picture named by argument 1 into a raw image file (DIBCOM's BMP step). On
// entry `tempName` is the derived temporary name; on return it names the file this run
// created, or is empty when it created none. No result when the run has ended inside it.
using RawConversion = std::optional<ConversionResult> (*)(dos::Runtime& run, std::string_view sourceName,
                                           std::string& tempName);

// What differs between the two tools.
struct ToolProfile {
    std::string_view bannerTitle;  // banner line 1
    std::string_view programName;  // as named in the usage line
    RawConversion convertToRaw = nullptr;  // DIBCOM's BMP step; none for PIXCOM
};

inline constexpr std::string_view kVersionLine = "Version 1.0 (1999.5)";
inline constexpr std::string_view kCreditLine =
    "By the Lumacoil developers. Contact: the Lumacoil project's issue tracker.";

// Exit codes of a run (an I/O error stop exits with its error number instead).
enum ExitCode : int {
    kExitSuccess = 0,
    kExitInsufficientMemory = 1,
    kExitOpenFailed = 2,
    kExitSizeInvalid = 3,
    kExitCreateFailed = 5,
    kExitConversionBase = 127,  // + the ConversionResult 1 to 5
    kExitUsage = 255,
};

// Runs the tool on the host's command tail and returns the exit code.
[[nodiscard]] int runTool(const ToolProfile& profile, dos::Host& host);

}  // namespace lumacoil
