// Counts in reports, written the way the tools' messages write them.
#pragma once

#include <cstdint>
#include <string>

namespace lumacoil {

// A count with thousands separated by commas: 63100 -> "63,100".
[[nodiscard]] std::string groupedNumber(std::uint64_t value);

}  // namespace lumacoil
