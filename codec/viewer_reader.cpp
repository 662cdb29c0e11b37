#include "codec/viewer_reader.hpp"

#include <algorithm>
#include <bitset>

#include "codec/census.hpp"
#include "codec/signature.hpp"
#include "codec/viewer_executable.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The fixed bytes of one variant, code and signature: what the writer puts there, and which
// bytes are fields that depend on the picture.
struct FixedPart {
    std::array<std::uint8_t, kCompressedPaletteOffset> bytes{};
    std::bitset<kCompressedPaletteOffset> isField;
    std::size_t length = 0;
};

template <std::size_t Size>
void append(FixedPart& part, const std::array<std::uint8_t, Size>& piece) {
    std::copy(piece.begin(), piece.end(), part.bytes.begin() + static_cast<std::ptrdiff_t>(part.length));
    part.length += Size;
}

FixedPart fixedPart(ViewerVariant variant) {
    using namespace viewer;
    FixedPart part;
    append(part, kViewerHead);
    if (variant == ViewerVariant::Compressed) {
        append(part, kPaletteOffsetCompressed);
        append(part, kPaletteLoader);
        const std::size_t prologue = part.length;
        append(part, kDecoderPrologue);
        for (const CodeSlice field : {kPrologueTableLengthField, kPrologueEntryCountField})
            for (std::size_t i = 0; i < field.length; ++i) part.isField.set(prologue + field.offset + i);
        append(part, kRunDecoder);
    } else {
        append(part, kPaletteOffsetUncompressed);
        append(part, kPaletteLoader);
        append(part, kPixelCopy);
    }
    append(part, kViewerTail);
    append(part, kSignatureBlock);
    return part;
}

std::uint16_t wordAt(Bytes file, std::size_t at) {
    return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

ViewerVariant variantOf(Bytes file) {
    if (file.size() >= kPaletteOffsetField + 2) {
        const std::uint16_t address = wordAt(file, kPaletteOffsetField);
        if (address == viewer::kPaletteAddressCompressed) return ViewerVariant::Compressed;
        if (address == viewer::kPaletteAddressUncompressed) return ViewerVariant::Uncompressed;
    }
    // Neither address: the size is the best guess, since /D files have one size only.
    return file.size() == kUncompressedFileSize ? ViewerVariant::Uncompressed
                                                : ViewerVariant::Compressed;
}

std::size_t signatureOffset(ViewerVariant variant) {
    return variant == ViewerVariant::Compressed ? kCompressedSignatureOffset
                                                : kUncompressedSignatureOffset;
}

// Whether `at` is a byte of the credit sentence, which no code reads.
bool inCredit(ViewerVariant variant, std::size_t at) {
    const std::size_t credit = signatureOffset(variant) + kSignatureCreditOffset;
    return at >= credit && at < credit + kSignatureCredit.size();
}

void compareFixedBytes(Bytes file, ViewerReading& reading) {
    const FixedPart part = fixedPart(reading.variant);
    for (std::size_t at = 0; at < part.length; ++at) {
        if (part.isField[at] || inCredit(reading.variant, at)) continue;
        if (at >= file.size() || file[at] != part.bytes[at]) reading.differingOffsets.push_back(at);
    }
}

char printable(std::uint8_t byte) {
    const auto c = static_cast<char>(byte);
    return c >= 0x20 && c < 0x7F ? c : '?';
}

void readSignature(Bytes file, std::size_t offset, ViewerReading& reading) {
    for (std::size_t i = 1; i < viewer::kSignatureBlockLength && offset + i < file.size(); ++i)
        reading.signatureText += printable(file[offset + i]);
    const std::size_t credit = offset + kSignatureCreditOffset;
    bool ours = file.size() >= credit + kSignatureCredit.size();
    for (std::size_t i = 0; i < kSignatureCredit.size() && credit + i < file.size(); ++i) {
        reading.credit += printable(file[credit + i]);
        ours = ours && file[credit + i] == static_cast<std::uint8_t>(kSignatureCredit[i]);
    }
    reading.creditIsOurs = ours;
}

// Writes the decoded picture as the tools do, in the file's variant, and compares: the first
// offset that differs (the credit sentence aside), or else how many bytes the file has past
// the written file's end. A compressed file's picture that leaves no colour free for an escape
// code is written uncompressed by the tools, so that is what it is compared with.
void compareWithRewrite(Bytes file, ViewerReading& reading) {
    const PixelSpan pixels(reading.pixels.data(), kPixelCount);
    EscapeTable table;
    if (reading.variant == ViewerVariant::Compressed)
        table = buildEscapeTable(takeColourCensus(pixels));
    const bool compressed = table.size() > 0;
    // The packed palette is the palette's only form in a file (four 6-bit values to three
    // bytes, every bit used), so the palette written again is the packed one as read.
    MemoryExecutableSink sink;
    sink.bytes.reserve(compressed ? file.size() : kUncompressedFileSize);
    writeViewerExecutable(sink, compressed, table, reading.packedPalette, pixels);
    const std::vector<std::uint8_t>& written = sink.bytes;
    reading.rewritten = true;
    const std::size_t common = std::min(written.size(), file.size());
    for (std::size_t at = 0; at < common; ++at) {
        if (file[at] != written[at] && !inCredit(reading.variant, at)) {
            reading.firstDifferenceFromRewrite = at;
            return;
        }
    }
    if (file.size() < written.size())
        reading.firstDifferenceFromRewrite = file.size();
    else
        reading.bytesAfterPicture = file.size() - written.size();
}

bool readPalette(Bytes file, std::size_t offset, ViewerReading& reading) {
    if (file.size() < offset + kPackedPaletteSize) {
        reading.fieldProblem = "the file ends before its palette does";
        return false;
    }
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), kPackedPaletteSize,
                reading.packedPalette.begin());
    reading.palette = unpackPalette(reading.packedPalette);
    return true;
}

// Reads N and 2N and the table; false with the reason when they make no viewer.
bool readEscapeTable(Bytes file, ViewerReading& reading) {
    if (file.size() < kEscapeTableOffset) {
        reading.fieldProblem = "the file ends before its escape table";
        return false;
    }
    const std::uint16_t tableLength = wordAt(file, kTableLengthField);
    const std::uint16_t entryCount = wordAt(file, kEntryCountField);
    if (entryCount < 1 || entryCount > kMaxEscapeEntries || tableLength != 2 * entryCount) {
        reading.fieldProblem = "escape table fields 2N = " + std::to_string(tableLength) +
                               " and N = " + std::to_string(entryCount) +
                               " (N is 1 to 128, the table 2N bytes)";
        return false;
    }
    reading.escapeCount = entryCount;
    // The whole entries that the file holds, even when it ends inside the table.
    for (std::size_t i = 0; i < entryCount && kEscapeTableOffset + 2 * i + 1 < file.size(); ++i)
        reading.escapeTable.push_back({file[kEscapeTableOffset + 2 * i],
                                       file[kEscapeTableOffset + 2 * i + 1]});
    if (reading.escapeTable.size() < entryCount) {
        reading.fieldProblem = "the file ends inside its escape table";
        return false;
    }
    return true;
}

// The viewer's decoding loop: the first table entry whose escape code is the byte makes it a
// run; the test for the end comes after each whole item.
void decodeStream(Bytes stream, ViewerReading& reading) {
    std::array<std::int16_t, 256> entryOfCode{};
    entryOfCode.fill(-1);
    for (std::size_t i = reading.escapeTable.size(); i-- > 0;)
        entryOfCode[reading.escapeTable[i].escapeCode] = static_cast<std::int16_t>(i);
    std::size_t at = 0;
    std::size_t drawn = 0;
    bool overran = false;
    while (drawn < kPixelCount) {
        if (at >= stream.size()) break;
        const std::uint8_t byte = stream[at++];
        const std::int16_t entry = entryOfCode[byte];
        if (entry < 0) {
            reading.pixels[drawn++] = byte;
            continue;
        }
        if (at >= stream.size()) break;
        const std::size_t count = stream[at++];
        const std::uint8_t colour = reading.escapeTable[static_cast<std::size_t>(entry)].colour;
        const std::size_t stored = std::min(count, kPixelCount - drawn);
        std::fill_n(reading.pixels.begin() + static_cast<std::ptrdiff_t>(drawn), stored, colour);
        overran = overran || stored < count;
        drawn += stored;
    }
    reading.pixelsDecoded = drawn;
    reading.streamBytesDecoded = at;
    if (drawn < kPixelCount)
        reading.decoding = PictureDecoding::Truncated;
    else if (overran)
        reading.decoding = PictureDecoding::Overrun;
    else if (at < stream.size())
        reading.decoding = PictureDecoding::TrailingBytes;
    else
        reading.decoding = PictureDecoding::Complete;
}

void readStoredPixels(Bytes file, ViewerReading& reading) {
    const std::size_t available =
        file.size() > kStoredPixelsOffset ? std::min(file.size() - kStoredPixelsOffset, kPixelCount) : 0;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), kStoredPixelsOffset)),
                available, reading.pixels.begin());
    reading.pixelsDecoded = available;
    if (available < kPixelCount)
        reading.decoding = PictureDecoding::Truncated;
    else if (file.size() > kUncompressedFileSize)
        reading.decoding = PictureDecoding::TrailingBytes;
    else
        reading.decoding = PictureDecoding::Complete;
}

unsigned countColours(const ViewerReading& reading) {
    std::bitset<256> seen;
    for (std::size_t i = 0; i < reading.pixelsDecoded; ++i) seen.set(reading.pixels[i]);
    return static_cast<unsigned>(seen.count());
}

}  // namespace

ViewerReading readViewerExecutable(std::span<const std::uint8_t> file) {
    ViewerReading reading;
    reading.fileSize = file.size();
    reading.variant = variantOf(file);
    compareFixedBytes(file, reading);
    const bool compressed = reading.variant == ViewerVariant::Compressed;
    readSignature(file, signatureOffset(reading.variant), reading);
    if (!readPalette(file, compressed ? kCompressedPaletteOffset : kUncompressedPaletteOffset,
                     reading))
        return reading;
    if (compressed) {
        if (!readEscapeTable(file, reading)) return reading;
        const Bytes stream = file.subspan(kEscapeTableOffset + 2 * reading.escapeCount);
        reading.streamLength = stream.size();
        decodeStream(stream, reading);
    } else {
        readStoredPixels(file, reading);
    }
    reading.coloursUsed = countColours(reading);
    if (reading.decoding != PictureDecoding::Truncated) compareWithRewrite(file, reading);
    return reading;
}

}  // namespace lumacoil
