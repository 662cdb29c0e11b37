// The colour census of a picture: which palette indices its pixels use, how often, and which
// they never use.
//
// The unused indices are what makes compression possible: an index that no pixel has can never
// be mistaken for a pixel in the stream, so it can announce a run of another colour. The census
// decides how many such escape codes there are (the smaller of the used and unused counts) and
// ranks the colours so that the most frequent ones get them; the pairing itself is the escape
// table's (codec/escape_table.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codec/picture.hpp"
#include "codec/scan_path.hpp"

namespace lumacoil {

struct ColourCensus {
    std::array<std::uint16_t, kColourCount> frequency{};  // 0 to 64,000 per index
    std::array<std::uint8_t, kColourCount> usedColours{};  // in order of first appearance
    std::uint16_t usedCount = 0;                            // 1 to 256
    std::array<std::uint8_t, kColourCount - 1> unusedColours{};  // ascending
    std::uint16_t unusedCount = 0;                                // 0 to 255
    // All 256 indices by descending frequency, ascending index among equals: the used ones
    // first, then the unused ones in ascending order.
    std::array<std::uint8_t, kColourCount> ranking{};
    std::uint16_t escapeCount = 0;  // N: the smaller of usedCount and unusedCount, 0 to 128
};

// `path` chooses the copy of the counting that runs (codec/scan_path.hpp); all give the same
// census, and a path the processor cannot run falls back to the portable one.
[[nodiscard]] ColourCensus takeColourCensus(PixelSpan pixels, ScanPath path = fastestScanPath());

// The census's ranking, for counts of any picture: orders `indices`, given in ascending order,
// by descending count, equal counts in ascending order. A stable radix sort on the bytes of the
// counts, in fixed storage: the census allocates nothing, and 256 entries take a few short
// passes. The ones that get escape codes are the first min(used, unused) of the used.
void rankByDescendingCount(std::span<std::uint8_t> indices, const std::array<std::uint32_t, kColourCount>& count);

}  // namespace lumacoil
