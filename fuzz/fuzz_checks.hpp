// What every fuzz target checks of an executable that a run wrote: read back by its layout
// alone and decoded with the test decoder, it must give the picture's pixels and palette.
// A violation aborts, which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "tests/codec/stream_decoder.hpp"

namespace lumacoil::fuzzing {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void require(bool condition, const std::string& what) {
    if (!condition) fail(what);
}

inline std::size_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
}

// The layout's fixed offsets: the palette offset field, the packed palette and what follows.
// Written out here on purpose rather than taken from codec/viewer_format.hpp: the checks are
// an oracle independent of the code they check, so a wrong constant there cannot also make
// them pass.
inline constexpr std::size_t kPaletteOffsetField = 21;
inline constexpr std::size_t kCompressedPackedPalette = 280;
inline constexpr std::size_t kCompressedTableLengthField = 74;
inline constexpr std::size_t kCompressedEntryCountField = 79;
inline constexpr std::size_t kCompressedTable = 856;
inline constexpr std::size_t kUncompressedPackedPalette = 237;
inline constexpr std::size_t kUncompressedPixels = 813;
inline constexpr std::size_t kUncompressedSize = 64'813;
inline constexpr std::size_t kPixels = 64'000;

// `palette` is the 768 DAC values the picture had; only a palette of 6-bit values is compared,
// since larger values are packed by sums that drop and carry bits.
inline void checkExecutable(std::span<const std::uint8_t> exe, bool compressed,
                            std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette) {
    require(exe.size() > kCompressedTable, "executable too short: " + std::to_string(exe.size()));
    std::size_t packedAt = kUncompressedPackedPalette;
    if (compressed) {
        require(word(exe, kPaletteOffsetField) == 0x0218, "compressed palette offset");
        const std::size_t entries = word(exe, kCompressedEntryCountField);
        require(entries >= 1 && entries <= 128, "entry count " + std::to_string(entries));
        require(word(exe, kCompressedTableLengthField) == 2 * entries, "table length field");
        const std::size_t streamAt = kCompressedTable + 2 * entries;
        require(exe.size() >= streamAt, "no room for the table");
        const auto stream = exe.subspan(streamAt);
        require(stream.size() <= kPixels, "stream of " + std::to_string(stream.size()) + " bytes");
        const auto decoded = testing::decodeStream(stream, exe.subspan(kCompressedTable, 2 * entries));
        require(decoded.fault.empty(), "stream: " + decoded.fault);
        require(decoded.pixels.size() == kPixels &&
                    std::equal(decoded.pixels.begin(), decoded.pixels.end(), pixels.begin()),
                "the stream does not decode to the picture");
        packedAt = kCompressedPackedPalette;
    } else {
        require(exe.size() == kUncompressedSize, "uncompressed size " + std::to_string(exe.size()));
        require(word(exe, kPaletteOffsetField) == 0x01ED, "uncompressed palette offset");
        require(std::equal(pixels.begin(), pixels.end(), exe.begin() + kUncompressedPixels),
                "the stored pixels differ from the picture");
    }
    bool sixBit = true;
    for (const std::uint8_t value : palette) sixBit = sixBit && value < 64;
    if (!sixBit) return;
    for (std::size_t group = 0; group < 192; ++group) {
        const std::size_t bits = static_cast<std::size_t>(exe[packedAt + 3 * group]) << 16 |
                                 static_cast<std::size_t>(exe[packedAt + 3 * group + 1]) << 8 |
                                 exe[packedAt + 3 * group + 2];
        for (std::size_t v = 0; v < 4; ++v) {
            const std::size_t value = bits >> (18 - 6 * v) & 63;
            require(value == palette[4 * group + v], "packed palette value " + std::to_string(4 * group + v));
        }
    }
}

}  // namespace lumacoil::fuzzing
