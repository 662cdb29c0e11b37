// The census and the run encoder on fuzzed pictures, checked against the test decoder, which
// knows the stream's format and nothing of the encoder: the stream decodes to the picture, it
// keeps every rule (run counts 2 to 253, no run past the last pixel, nothing after the last
// item) and it is at most 64,000 bytes long. The stream must also be, byte for byte, the one
// of the cycle-by-cycle encoder of the tests.
//
// The input describes a picture rather than being one, so that short inputs reach long runs:
//   byte 0  bit 0 clear: the rest, tiled, gives the pixels one by one;
//           bit 0 set: the rest is read as pairs (colour, length - 1), tiled
//   byte 1  how many colours (1 + byte mod 255): at least one index stays free, so there is
//           always an escape table
//   byte 2  the first colour index, the window wrapping round at 256
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "fuzz/fuzz_checks.hpp"
#include "tests/codec/reference_encoder.hpp"

namespace {

using namespace lumacoil;
using fuzzing::require;

std::vector<std::uint8_t> pictureFrom(const std::uint8_t* data, std::size_t size) {
    const bool runs = (data[0] & 1) != 0;
    const unsigned colours = 1 + data[1] % 255u;
    const unsigned first = data[2];
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;
    const auto colourOf = [&](std::uint8_t b) { return static_cast<std::uint8_t>((first + b % colours) % 256); };

    std::vector<std::uint8_t> picture;
    picture.reserve(kPixelCount);
    if (restSize == 0) picture.assign(kPixelCount, colourOf(0));
    for (std::size_t i = 0; picture.size() < kPixelCount; ++i) {
        if (!runs) {
            picture.push_back(colourOf(rest[i % restSize]));
            continue;
        }
        const std::uint8_t colour = colourOf(rest[(2 * i) % restSize]);
        const std::size_t length = 1u + rest[(2 * i + 1) % restSize];
        picture.insert(picture.end(), std::min(length, kPixelCount - picture.size()), colour);
    }
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::vector<std::uint8_t> picture = pictureFrom(data, size);
    const PixelSpan pixels(picture.data(), kPixelCount);

    // The census, against counts taken here.
    std::array<std::size_t, 256> frequency{};
    for (const std::uint8_t p : picture) ++frequency[p];
    const auto used = static_cast<std::size_t>(std::count_if(frequency.begin(), frequency.end(),
                                                             [](std::size_t f) { return f > 0; }));
    const ColourCensus census = takeColourCensus(pixels);
    require(census.usedCount == used && census.unusedCount == 256 - used, "census counts");
    require(census.escapeCount == std::min(used, 256 - used), "escape count");
    for (std::size_t k = 0; k < 256; ++k) {
        require(census.frequency[k] == frequency[k], "frequency of " + std::to_string(k));
        if (k > 0) {
            const std::size_t before = census.ranking[k - 1];
            const std::size_t here = census.ranking[k];
            require(frequency[before] > frequency[here] || (frequency[before] == frequency[here] && before < here),
                    "ranking at " + std::to_string(k));
        }
    }

    const EscapeTable table = buildEscapeTable(census);
    MemorySink sink;
    encodePixels(pixels, table, sink);
    const auto stored = storedEscapeTable(table);
    require(sink.bytes.size() <= kPixelCount, "a stream of " + std::to_string(sink.bytes.size()) + " bytes");
    const auto decoded = testing::decodeStream(sink.bytes, std::span(stored.data(), 2 * table.size()));
    require(decoded.fault.empty(), decoded.fault);
    require(decoded.pixels == picture, "the stream does not decode to the picture");
    require(sink.bytes == testing::referenceEncode(picture, table),
            "the stream differs from the cycle-by-cycle encoder's");
    return 0;
}
