// The escape table: which unused palette index stands for a run of which colour.
//
// Entry k pairs the k-th colour of the census ranking (the k-th most frequent) with the k-th
// smallest unused index, for k = 1 to escapeCount: the most frequent colour gets the smallest
// escape code. Stored in the executable right after the packed palette as two bytes per entry,
// colour then escape code (one little-endian word the viewer reads as BL = colour,
// BH = escape code), with no count, header or terminator: 2N bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/census.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil {

struct EscapeEntry {
    std::uint8_t colour = 0;
    std::uint8_t escapeCode = 0;
};

class EscapeTable {
public:
    EscapeTable();
    // Appends an entry. Its colour must not have an entry yet, and there are at most 128.
    void add(EscapeEntry entry);

    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] std::span<const EscapeEntry> entries() const { return {entries_.data(), count_}; }
    [[nodiscard]] bool hasEscapeCode(std::uint8_t colour) const { return codeOf_[colour] != kNoCode; }
    // The escape code of a colour that has an entry.
    [[nodiscard]] std::uint8_t escapeCodeOf(std::uint8_t colour) const {
        return static_cast<std::uint8_t>(codeOf_[colour]);
    }

private:
    static constexpr std::uint16_t kNoCode = 0x100;  // no escape code is above 255

    std::array<EscapeEntry, kMaxEscapeEntries> entries_{};
    std::size_t count_ = 0;
    std::array<std::uint16_t, kColourCount> codeOf_{};  // by colour; kNoCode without an entry
};

// The escapeCount entries that the census gives.
[[nodiscard]] EscapeTable buildEscapeTable(const ColourCensus& census);

// The stored form: 2N bytes, colour and escape code of entry 1, then of entry 2, and so on.
[[nodiscard]] std::array<std::uint8_t, 2 * kMaxEscapeEntries> storedEscapeTable(const EscapeTable& table);

}  // namespace lumacoil
