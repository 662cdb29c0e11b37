// The colour census of a picture, and the escape table built from it.
#pragma once

#include <array>
#include <cstdint>

#include "core/raw_image.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

struct ColourCensus {
    std::array<std::uint16_t, 256> frequency{};
    std::array<std::uint8_t, 256> usedColours{};  // in order of first appearance
    std::uint16_t usedCount = 0;                   // 1 to 256
    std::array<std::uint8_t, 255> unusedColours{};  // ascending
    std::uint16_t unusedCount = 0;                   // 0 to 255
    std::array<std::uint8_t, 256> ranking{};  // descending frequency, ascending index on ties
    std::uint16_t escapeCount = 0;            // N: the smaller of usedCount and unusedCount
};

ColourCensus takeColourCensus(PixelSpan pixels);

}  // namespace lumacoil
