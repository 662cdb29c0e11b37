// The run encoder as a plain loop of its cycle, one item per cycle, kept for the tests as the
// yardstick of the fast encoder (codec/encoder.cpp), which skips across whole stretches of a
// colour and must give the same bytes.
//
// One cycle, with positions p counted from 1 to L:
//  1. x = pixel p.
//  2. An open run that x does not continue is written (its colour is pixel p - 1).
//  3. x without an escape code is a literal.
//  4. With p + 2 < L, pixel p + 1 = x and count < 252:
//     pixel p + 2 = x as well: the run takes three pixels and stays open;
//     otherwise the run takes the pair and is written, and the pixel after the pair goes out
//     as a literal whatever its colour.
//  5. Otherwise the run, if any, takes x and is written; without one, x is a literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/escape_table.hpp"

namespace lumacoil::testing {

inline std::vector<std::uint8_t> referenceEncode(std::span<const std::uint8_t> pixels, const EscapeTable& table) {
    const std::size_t last = pixels.size();  // L
    const auto pixel = [pixels](std::size_t p) { return pixels[p - 1]; };
    std::vector<std::uint8_t> stream;

    unsigned count = 0;
    bool runOpen = false;
    const auto writeRun = [&](std::uint8_t colour) {
        stream.push_back(table.escapeCodeOf(colour));
        stream.push_back(static_cast<std::uint8_t>(count));
        count = 0;
        runOpen = false;
    };

    std::size_t p = 1;
    while (p <= last) {
        const std::uint8_t x = pixel(p);                       // 1
        if (runOpen && x != pixel(p - 1)) writeRun(pixel(p - 1));  // 2
        if (!table.hasEscapeCode(x)) {                         // 3
            stream.push_back(x);
            p += 1;
        } else if (p + 2 < last && pixel(p + 1) == x && count < 252) {  // 4
            if (pixel(p + 2) == x) {
                count += 3;
                p += 3;
                runOpen = true;
            } else {
                count += 2;
                p += 2;
                writeRun(x);
                stream.push_back(pixel(p));
                p += 1;
            }
        } else if (count > 0) {  // 5
            count += 1;
            p += 1;
            writeRun(x);
        } else {
            runOpen = false;
            stream.push_back(x);
            p += 1;
        }
    }
    return stream;
}

}  // namespace lumacoil::testing
