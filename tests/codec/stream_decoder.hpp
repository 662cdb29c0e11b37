// A decoder of the pixel stream written for the tests from the stream's format alone, so that
// an encoder fault cannot hide behind a decoder that shares its code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumacoil::testing {

struct DecodedStream {
    std::vector<std::uint8_t> pixels;
    std::size_t bytesUsed = 0;   // stream bytes up to the item that reached pixel 64,000
    std::vector<unsigned> runCounts;
    std::string fault;           // empty when the stream keeps every rule
};

// `storedTable` is the escape table as the executable stores it: colour, escape code, ...
inline DecodedStream decodeStream(std::span<const std::uint8_t> stream,
                                  std::span<const std::uint8_t> storedTable,
                                  std::size_t pixelCount = 64000) {
    std::array<std::optional<std::uint8_t>, 256> colourOfCode{};
    for (std::size_t i = 0; i + 1 < storedTable.size(); i += 2) {
        colourOfCode[storedTable[i + 1]] = storedTable[i];
    }
    DecodedStream out;
    std::size_t at = 0;
    while (out.pixels.size() < pixelCount) {
        if (at >= stream.size()) {
            out.fault = "the stream ends after " + std::to_string(out.pixels.size()) + " pixels";
            return out;
        }
        const std::uint8_t byte = stream[at++];
        if (!colourOfCode[byte]) {
            out.pixels.push_back(byte);
            continue;
        }
        if (at >= stream.size()) {
            out.fault = "a run without its count at the end of the stream";
            return out;
        }
        const unsigned count = stream[at++];
        out.runCounts.push_back(count);
        if (count < 2 || count > 253) {
            out.fault = "a run of " + std::to_string(count) + " at stream byte " + std::to_string(at - 2);
        }
        if (out.pixels.size() + count > pixelCount && out.fault.empty()) {
            out.fault = "a run reaching past the last pixel";
        }
        out.pixels.insert(out.pixels.end(), count, *colourOfCode[byte]);
    }
    out.bytesUsed = at;
    if (at != stream.size() && out.fault.empty()) {
        out.fault = std::to_string(stream.size() - at) + " bytes follow the last item";
    }
    return out;
}

}  // namespace lumacoil::testing
