// The pixel stream the encoder writes for the indices of a frame of any size (the viewer's
// own size counts 64,000 pixels), every colour used with an escape code: what the remaps'
// tests weigh their mappings by on frames small enough to check by hand or by brute force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"

namespace lumacoil::testing {

inline std::size_t streamBytes(const std::vector<std::uint8_t>& indices) {
    EscapeTable table;
    std::uint8_t code = 255;
    std::vector<bool> added(256, false);
    for (const std::uint8_t index : indices) {
        if (added[index]) continue;
        added[index] = true;
        table.add({index, code--});
    }
    MemorySink sink;
    encodePixels(indices, table, sink);
    return sink.bytes.size();
}

}  // namespace lumacoil::testing
