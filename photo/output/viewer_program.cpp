/*
 * Builds, in memory, a viewer program from a palette and a screen of indices, and the raw image
 * and BMP that lead to the same program. The choice between the two variants is made by size: the
 * encoder first runs into a sink that only counts, and the winner is then written in full by the
 * executable writer. The size functions answer for a picture of the wrong length, while the three
 * builders throw. Nothing is kept between calls.
 */
#include "photo/output/viewer_program.hpp"

#include <array>
#include <limits>
#include <stdexcept>

#include "codec/bmp_layout.hpp"
#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "codec/palette_packing.hpp"
#include "codec/viewer_executable.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil::photo {

namespace {

// Stands in for a real output so that the encoder's stream can be measured without being stored.
class CountingSink final : public ByteSink {
public:
    std::size_t count = 0;

private:
    void drain(std::span<const std::uint8_t> bytes) override { count += bytes.size(); }
};

// Takes the length on trust, so each caller checks the number of indices first.
PixelSpan pixelsOf(const Indices& indices) { return PixelSpan(indices.data(), kPixelCount); }

// The files made here show the whole screen: the indices of a smaller frame would be read past
// their end, and those of any other frame would make a file of the wrong size.
void requireTheScreen(const Indices& indices) {
    if (indices.size() != kPixelCount) throw std::invalid_argument("a viewer's picture is the screen's 64,000 pixels");
}

// Lowest byte first: 64,000 (0xFA00) in four bytes becomes 00 FA 00 00.
void putLittleEndian(std::vector<std::uint8_t>& to, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i) & 0xFF));
}

}  // namespace

std::size_t compressedViewerSize(const Indices& indices) {
    // The largest value loses every comparison of sizes, so callers fall back to the uncompressed
    // variant without a special case.
    if (indices.size() != kPixelCount) return std::numeric_limits<std::size_t>::max();
    const ColourCensus census = takeColourCensus(pixelsOf(indices));
    // With no index left over to serve as an escape, the picture cannot be encoded.
    if (census.escapeCount == 0) return std::numeric_limits<std::size_t>::max();
    CountingSink stream;
    const EscapeTable table = buildEscapeTable(census);
    encodePixels(pixelsOf(indices), table, stream);
    // What precedes the escape table, two bytes for each of its entries, then the encoded pixels.
    return kEscapeTableOffset + 2 * table.size() + stream.count;
}

std::size_t viewerSize(const Indices& indices) {
    return std::min(compressedViewerSize(indices), kUncompressedViewerSize);
}

ViewerProgram viewerProgramOf(const Palette& palette, const Indices& indices) {
    requireTheScreen(indices);
    const ColourCensus census = takeColourCensus(pixelsOf(indices));
    const PackedPalette packed = packPalette(palette);
    ViewerProgram program;
    program.usedColours = census.usedCount;
    // Strictly smaller, so a tie goes to the uncompressed variant. The count discards its bytes,
    // which is why the pixels are encoded again below.
    program.compressed = compressedViewerSize(indices) < kUncompressedViewerSize;
    MemoryExecutableSink sink;
    // The uncompressed variant has no escapes and gets an empty table.
    writeViewerExecutable(sink, program.compressed,
                          program.compressed ? buildEscapeTable(census) : EscapeTable{}, packed,
                          pixelsOf(indices));
    program.bytes = std::move(sink.bytes);
    return program;
}

std::vector<std::uint8_t> rawImageOf(const Palette& palette, const Indices& indices) {
    requireTheScreen(indices);
    std::vector<std::uint8_t> raw(palette.begin(), palette.end());
    raw.insert(raw.end(), indices.begin(), indices.end());
    return raw;
}

std::vector<std::uint8_t> dibcomBmpOf(const Palette& palette, const Indices& indices) {
    requireTheScreen(indices);
    constexpr auto kPixelOffset = static_cast<std::uint32_t>(kBmpPixelOffset);
    std::vector<std::uint8_t> bmp(bmp_layout::kSignature.begin(), bmp_layout::kSignature.end());
    putLittleEndian(bmp, static_cast<std::uint32_t>(kBmpFileSize), 4);
    putLittleEndian(bmp, 0, 4);  // reserved
    putLittleEndian(bmp, kPixelOffset, 4);
    putLittleEndian(bmp, bmp_layout::kInfoHeaderSize, 4);
    putLittleEndian(bmp, static_cast<std::uint32_t>(kScreenWidth), 4);
    putLittleEndian(bmp, static_cast<std::uint32_t>(kScreenHeight), 4);  // bottom row first
    putLittleEndian(bmp, 1, 2);                                           // planes
    putLittleEndian(bmp, 8, 2);                                           // bits per pixel
    putLittleEndian(bmp, bmp_layout::kRgb, 4);
    putLittleEndian(bmp, static_cast<std::uint32_t>(kPixelCount), 4);
    putLittleEndian(bmp, bmp_layout::kResolution72Dpi, 4);
    putLittleEndian(bmp, bmp_layout::kResolution72Dpi, 4);
    putLittleEndian(bmp, static_cast<std::uint32_t>(kColourCount), 4);  // colours used
    putLittleEndian(bmp, 0, 4);                                         // all important
    for (std::size_t entry = 0; entry < kColourCount; ++entry) {
        // The palette holds red, green, blue, and a BMP entry holds them in reverse, so the
        // components are read as 2, 1, 0.
        for (const std::size_t component : {2u, 1u, 0u}) {
            bmp.push_back(widenDacValue(palette[3 * entry + component]));
        }
        bmp.push_back(0);
    }
    // The test comes before the decrement, so the unsigned counter runs from the last row down to
    // 0 and stops there. Rows get no padding, which a BMP allows only when the width is a multiple
    // of four.
    for (std::size_t row = kScreenHeight; row-- > 0;) {
        const auto start = indices.begin() + static_cast<std::ptrdiff_t>(row * kScreenWidth);
        bmp.insert(bmp.end(), start, start + static_cast<std::ptrdiff_t>(kScreenWidth));
    }
    return bmp;
}

}  // namespace lumacoil::photo
