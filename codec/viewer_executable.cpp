/*
 * Emits the viewer executable as a run of block writes whose order is the file's layout, for
 * whatever sink it is given. Fixed code pieces from the viewer templates alternate with the parts
 * that depend on the variant or the picture, and each block carries its site number in file order.
 * Nothing already written is patched, so both header words must be worked out before the first
 * write.
 */
#include "codec/viewer_executable.hpp"

#include <array>
#include <span>

#include "codec/signature.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil {

namespace {

using Bytes = std::span<const std::uint8_t>;

using Word = std::array<std::uint8_t, 2>;
// A field of another length would shift every byte after it, and the viewer addresses its data by
// fixed offsets.
static_assert(std::tuple_size_v<Word> == viewer::kPrologueTableLengthField.length &&
              std::tuple_size_v<Word> == viewer::kPrologueEntryCountField.length);

// Low byte first: 2N = 256, the largest table, becomes 00 01. Bits above the sixteenth are
// dropped.
Word littleEndianWord(std::size_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
}

// The result is a view into `code`, not a copy.
template <std::size_t Size>
Bytes slice(const viewer::Code<Size>& code, viewer::CodeSlice part) {
    return Bytes(code).subspan(part.offset, part.length);
}

// Code, signature and palette, then the escape table (2N bytes) and the pixel stream. The
// prologue goes out in its parts, so each field is written from the table it describes.
void writeCompressed(ExecutableSink& sink, const EscapeTable& table,
                     const PackedPalette& packedPalette, PixelSpan pixels) {
    using namespace viewer;
    const auto site = compressedWriteSite;
    const auto tableLength = littleEndianWord(2 * table.size());
    const auto entryCount = littleEndianWord(table.size());
    const auto storedTable = storedEscapeTable(table);

    sink.writeBlock(kViewerHead, site(1));
    sink.writeBlock(kPaletteOffsetCompressed, site(2));
    sink.writeBlock(kPaletteLoader, site(3));
    sink.writeBlock(slice(kDecoderPrologue, kPrologueAddSi), site(4));
    // 2N lands at offset 74; the next two slices fill 76 to 78, which puts N at 79.
    sink.writeBlock(tableLength, site(5));
    sink.writeBlock(slice(kDecoderPrologue, kPrologueStepStart), site(6));
    sink.writeBlock(slice(kDecoderPrologue, kPrologueMovCx), site(7));
    sink.writeBlock(entryCount, site(8));
    sink.writeBlock(kRunDecoder, site(9));
    sink.writeBlock(kViewerTail, site(10));
    sink.writeBlock(kSignatureBlock, site(11));
    sink.writeBlock(packedPalette, site(12));
    // Just the 2N bytes in use go out: with N = 3 the pixel stream starts at 856 + 6 = 862.
    sink.writeBlock(Bytes(storedTable.data(), 2 * table.size()), site(13));
    encodePixels(pixels, table, sink.pixelStream());
}

void writeUncompressed(ExecutableSink& sink, const PackedPalette& packedPalette, PixelSpan pixels) {
    using namespace viewer;
    const auto site = uncompressedWriteSite;
    sink.writeBlock(kViewerHead, site(1));
    sink.writeBlock(kPaletteOffsetUncompressed, site(2));
    sink.writeBlock(kPaletteLoader, site(3));
    sink.writeBlock(kPixelCopy, site(4));
    sink.writeBlock(kViewerTail, site(5));
    sink.writeBlock(kSignatureBlock, site(6));
    sink.writeBlock(packedPalette, site(7));
    sink.writeBlock(pixels, site(8));
}

}  // namespace

void writeViewerExecutable(ExecutableSink& sink, bool compressed, const EscapeTable& table,
                           const PackedPalette& packedPalette, PixelSpan pixels) {
    if (compressed) {
        writeCompressed(sink, table, packedPalette, pixels);
    } else {
        writeUncompressed(sink, packedPalette, pixels);
    }
}

}  // namespace lumacoil
