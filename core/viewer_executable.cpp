/*
 * Writes a viewer program and its picture as one file, block after block from the first byte on.
 * The entry point picks the variant, and each variant's writer sends its blocks through a helper
 * that ties a failure to that block's site. Nothing seeks back, so the compressed variant builds
 * its escape table first: the table's length and entry count go out inside the code, well before
 * the table itself.
 */
#include "core/viewer_executable.hpp"

#include <array>
#include <span>

#include "core/encoder.hpp"
#include "core/escape_table.hpp"
#include "core/signature.hpp"
#include "core/stop_sites.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The compressed palette starts at file offset 280, so the table follows at 280 + 576 = 856, which
// DOS loads at 856 + 100h = 0458h. Another palette length would move the table away from that
// address.
static_assert(kPackedPaletteSize == viewer::kPackedPaletteLength,
              "the escape table's address 0458h takes the packed palette's length for granted");

// One block write that stops the run at `site` when it fails.
void checkedWrite(dos::Runtime& run, dos::FileHandle output, Bytes bytes, dos::Location site) {
    // The check comes straight after the write, so a failure is reported at this block's site and
    // not at a later one.
    run.writeBlock(output, bytes);
    run.check(site);
}

using Word = std::array<std::uint8_t, 2>;
static_assert(std::tuple_size_v<Word> == viewer::kPrologueTableLengthField.length &&
              std::tuple_size_v<Word> == viewer::kPrologueEntryCountField.length);

// Low byte first, as the viewer's 16-bit code reads it: 300 (012Ch) becomes 2C 01. Bits above the
// sixteenth are dropped, so the value must stay below 65536.
Word littleEndianWord(std::size_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
}

template <std::size_t Size>
Bytes slice(const viewer::Code<Size>& code, viewer::CodeSlice part) {
    return Bytes(code).subspan(part.offset, part.length);
}

// Code, signature and palette, then the escape table (2N bytes) and the pixel stream. The
// prologue goes out in its parts, so each field is written from the table it describes.
void writeCompressed(dos::Runtime& run, dos::FileHandle output, const ColourCensus& census,
                     const PackedPalette& packedPalette, PixelSpan pixels) {
    using namespace viewer;
    const auto step = sites::writerCompressedStep;
    const EscapeTable table = buildEscapeTable(census);
    const auto tableLength = littleEndianWord(2 * table.size());
    const auto entryCount = littleEndianWord(table.size());

    checkedWrite(run, output, kViewerHead, step(1));
    checkedWrite(run, output, kPaletteOffsetCompressed, step(2));
    checkedWrite(run, output, kPaletteLoader, step(3));
    // The length field has to land at file offset 74 and the count at 79, so the two slices
    // between them must fill exactly the bytes 76 to 78.
    checkedWrite(run, output, slice(kDecoderPrologue, kPrologueAddSi), step(4));
    checkedWrite(run, output, tableLength, step(5));
    checkedWrite(run, output, slice(kDecoderPrologue, kPrologueStepStart), step(6));
    checkedWrite(run, output, slice(kDecoderPrologue, kPrologueMovCx), step(7));
    checkedWrite(run, output, entryCount, step(8));
    checkedWrite(run, output, kRunDecoder, step(9));
    checkedWrite(run, output, kViewerTail, step(10));
    checkedWrite(run, output, kSignatureBlock, step(11));
    checkedWrite(run, output, packedPalette, step(12));
    writeEscapeTable(run, output, table);
    // The table's write is itself unchecked; checking here, before the pixel stream starts, keeps
    // its failure apart from one in the stream.
    run.check(step(13));
    // Unchecked: a failure here is found by the caller's next checked operation.
    encodePixels(run, output, pixels, table);
}

void writeUncompressed(dos::Runtime& run, dos::FileHandle output,
                       const PackedPalette& packedPalette, PixelSpan pixels) {
    using namespace viewer;
    const auto step = sites::writerUncompressedStep;
    checkedWrite(run, output, kViewerHead, step(1));
    checkedWrite(run, output, kPaletteOffsetUncompressed, step(2));
    checkedWrite(run, output, kPaletteLoader, step(3));
    checkedWrite(run, output, kPixelCopy, step(4));
    checkedWrite(run, output, kViewerTail, step(5));
    checkedWrite(run, output, kSignatureBlock, step(6));
    checkedWrite(run, output, packedPalette, step(7));
    // Stored pixels are one block with a site of its own, so unlike the encoded stream they are
    // checked here. They begin at 90 + 147 + 576 = 813.
    checkedWrite(run, output, pixels, step(8));
}

}  // namespace

void writeViewerExecutable(dos::Runtime& run, dos::FileHandle output, bool compressed,
                           const ColourCensus& census, const PackedPalette& packedPalette,
                           PixelSpan pixels) {
    if (compressed) {
        writeCompressed(run, output, census, packedPalette, pixels);
    } else {
        writeUncompressed(run, output, packedPalette, pixels);
    }
}

}  // namespace lumacoil
