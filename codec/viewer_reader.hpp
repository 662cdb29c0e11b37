// Reads a file as a viewer executable (codec/viewer_format.hpp): the inverse of the writer.
//
// Bytes 21 and 22 (the palette's address) tell the variants apart. The code and layout (every
// byte that runs or that the code addresses, and the signature block but for its credit
// sentence) are fixed; the reader lists the offsets where a file differs from what the project
// writes, and decodes the picture exactly as the viewer's code would: the palette unpacked to
// 6-bit values, the stream item by item (a byte that is an escape code of the table, searched
// in order, and the count after it are a run; any other byte is one pixel) until 64,000
// pixels are drawn.
//
// A file is a viewer as the tools write one when writing the picture it holds (its palette
// and decoded pixels) with the project's own writer gives the file back byte for byte, the
// credit sentence aside: that covers the patched fields, the escape table and the stream too.
//
// The reader takes any bytes: every read is bounded by the file, and its time is one pass over
// it and one writing of the picture, so it is safe on files from anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/escape_table.hpp"
#include "codec/palette_packing.hpp"
#include "codec/picture.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil {

enum class ViewerVariant : std::uint8_t { Compressed, Uncompressed };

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
    // Offsets of the code and layout bytes that differ from what the project writes: the
    // code and the signature block, the credit sentence aside.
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
    // The credit sentence, as stored (printable characters; others as '?'), and whether it is
    // this project's. It is a viewer's whatever it says.
    std::string credit;
    bool creditIsOurs = false;

    PictureDecoding decoding = PictureDecoding::NotDecoded;
    std::size_t pixelsDecoded = 0;
    std::array<std::uint8_t, kPixelCount> pixels{};
    unsigned coloursUsed = 0;                  // distinct values among the decoded pixels

    // The decoded picture written again by the project's writer, in the file's variant, and
    // compared with the file, the credit sentence aside; only for a picture decoded whole.
    bool rewritten = false;
    std::optional<std::size_t> firstDifferenceFromRewrite;  // the first offset that differs
    std::size_t bytesAfterPicture = 0;  // past the rewritten file's end, which matched

    // The file is what the tools write for the picture it holds, the credit sentence aside.
    [[nodiscard]] bool asWritten() const {
        return differingOffsets.empty() && fieldProblem.empty() && rewritten &&
               !firstDifferenceFromRewrite && bytesAfterPicture == 0;
    }
};

// Reads `file` as a viewer executable. Never fails: what does not fit is in the reading.
[[nodiscard]] ViewerReading readViewerExecutable(std::span<const std::uint8_t> file);

}  // namespace lumacoil
