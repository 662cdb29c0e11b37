/*
 * Keeps each colour's pairing twice, as a list in ranking order for storing and as a lookup by
 * colour for encoding.
 */
#include "codec/escape_table.hpp"

#include <cassert>

namespace lumacoil {

// Zero is a possible escape code, so empty slots need kNoCode.
EscapeTable::EscapeTable() { codeOf_.fill(kNoCode); }

void EscapeTable::add(EscapeEntry entry) {
    assert(count_ < kMaxEscapeEntries && !hasEscapeCode(entry.colour));
    entries_[count_++] = entry;
    codeOf_[entry.colour] = entry.escapeCode;
}

EscapeTable buildEscapeTable(const ColourCensus& census) {
    EscapeTable table;
    for (std::size_t k = 0; k < census.escapeCount; ++k) {
        table.add({census.ranking[k], census.unusedColours[k]});
    }
    return table;
}

std::array<std::uint8_t, 2 * kMaxEscapeEntries> storedEscapeTable(const EscapeTable& table) {
    // Bytes past 2 * size() stay zero, so only the table's size tells where its entries end.
    std::array<std::uint8_t, 2 * kMaxEscapeEntries> stored{};
    std::size_t at = 0;
    for (const EscapeEntry& entry : table.entries()) {
        stored[at++] = entry.colour;
        stored[at++] = entry.escapeCode;
    }
    return stored;
}

}  // namespace lumacoil
