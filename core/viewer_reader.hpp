// Reads a file as a viewer executable: the inverse of the writer beside it.
//
// The layout, by file offset (a byte's address under DOS is its offset + 100h):
//
//   compressed                              uncompressed (/D)
//   0     viewer code, 133 bytes            0     viewer code, 90 bytes
//         (74: 2N and 79: N, words)
//   133   signature block, 147 bytes        90    signature block, 147 bytes
//   280   packed palette, 576 bytes         237   packed palette, 576 bytes
//   856   escape table, 2N bytes            813   the 64,000 pixels as they are
//   856+2N  pixel stream to the file's end
//
// Bytes 21 and 22 (the palette's address, 0218h or 01EDh) tell the variants apart. Every
// other code and signature byte is fixed; the reader lists the offsets where a file differs
// from what the project writes, and decodes the picture exactly as the viewer's code would:
// the palette unpacked to 6-bit values, the stream item by item (a byte that is an escape code
// of the table, searched in order, and the count after it are a run; any other byte is one
// pixel) until 64,000 pixels are drawn.
//
// The reader takes any bytes: every read is bounded by the file, and its time is one pass over
// it, so it is safe on files from anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/escape_table.hpp"
#include "core/palette_packing.hpp"
#include "core/raw_image.hpp"

namespace lumacoil {

enum class ViewerVariant : std::uint8_t { Compressed, Uncompressed };

// Where the parts of each variant lie in the file.
inline constexpr std::size_t kPaletteOffsetField = 21;  // the palette's address, a word
inline constexpr std::size_t kTableLengthField = 74;    // 2N, compressed only
inline constexpr std::size_t kEntryCountField = 79;     // N, compressed only
inline constexpr std::size_t kCompressedSignatureOffset = 133;
inline constexpr std::size_t kUncompressedSignatureOffset = 90;
inline constexpr std::size_t kCompressedPaletteOffset = 280;
inline constexpr std::size_t kUncompressedPaletteOffset = 237;
inline constexpr std::size_t kEscapeTableOffset = 856;
inline constexpr std::size_t kStoredPixelsOffset = 813;
inline constexpr std::size_t kUncompressedFileSize = kStoredPixelsOffset + kPixelCount;  // 64,813

// How the picture's decoding ended.
enum class PictureDecoding : std::uint8_t {
    Complete,      // 64,000 pixels, and the stream (or the stored pixels) ended with them
    TrailingBytes, // complete, with bytes after the last item that the viewer never reads
    Overrun,       // complete, but the last run went past pixel 64,000
    Truncated,     // the file ended before 64,000 pixels
    NotDecoded,    // the fields needed for it are not valid
};

struct ViewerReading {
    ViewerVariant variant = ViewerVariant::Compressed;
    std::size_t fileSize = 0;
    // Offsets of the code and signature bytes that differ from what the project writes.
    std::vector<std::size_t> differingOffsets;
    // Why the fields do not describe a viewer (a bad 2N or N, a file too short); empty if they do.
    std::string fieldProblem;

    std::size_t escapeCount = 0;              // N
    std::vector<EscapeEntry> escapeTable;     // N entries in file order
    std::size_t streamLength = 0;             // compressed: bytes after the table
    std::size_t streamBytesDecoded = 0;       // the ones the viewer reads

    PackedPalette packedPalette{};
    Palette palette{};                         // unpacked as the viewer does: 6-bit values
    std::string signatureText;                 // the block's 146 characters, as stored

    PictureDecoding decoding = PictureDecoding::NotDecoded;
    std::size_t pixelsDecoded = 0;
    std::array<std::uint8_t, kPixelCount> pixels{};
    unsigned coloursUsed = 0;                  // distinct values among the decoded pixels

    // Every fixed byte as the project writes it, valid fields, and a complete picture.
    bool asWritten() const {
        return differingOffsets.empty() && fieldProblem.empty() &&
               decoding == PictureDecoding::Complete;
    }
};

// Reads `file` as a viewer executable. Never fails: what does not fit is in the reading.
ViewerReading readViewerExecutable(std::span<const std::uint8_t> file);

// The 768 values the viewer's palette loader sends to the DAC for a packed palette.
Palette unpackPalette(const PackedPalette& packed);

}  // namespace lumacoil
