// The viewer executable format: a DOS .COM program that shows one 320 x 200 picture with a
// 256-colour palette (codec/picture.hpp) in mode 13h, waits for a key and ends.
//
// Every number of the format is named once, below; the viewer's code (viewer/) is where the
// lengths of its pieces come from, and the constants here are worked out from them.
//
// A .COM file is loaded at offset 100h of one segment and started at its first byte, so a
// byte's address under DOS is its file offset + 100h. Two variants, told apart by the word at
// offset 21, the palette's address (0218h compressed, 01EDh uncompressed). Words are
// little-endian.
//
//   compressed                               uncompressed ("/D")
//   offset  size                             offset  size
//   0       133   viewer code                0        90    viewer code
//   133     147   signature block            90      147    signature block
//   280     576   packed palette             237     576    packed palette
//   856     2N    escape table               813   64000    the pixels as they are
//   856+2N  any   pixel stream, to the end                  (the file is 64,813 bytes)
//
// Patched fields: the code of both variants is fixed but for two words of the compressed one,
// 2N at offset 74 and N at offset 79 (N = escape table entries, 1 to 128). The palette's
// address at 21 is fixed per variant.
//
// Signature block: a length byte (93h) and 146 characters of text (codec/signature.hpp). The
// viewer never reads it; its fixed length is what puts the palette at a fixed address.
//
// Packed palette: 768 DAC values of 6 bits (red, green, blue for colours 0 to 255), four to
// three bytes, most significant bits first: values A B C D become
//   A << 2 | B >> 4,   (B & 0Fh) << 4 | C >> 2,   (C & 03h) << 6 | D.
// The viewer sends each value to the VGA DAC, which keeps 6 bits per component. On an 8-bit
// screen a value v shows as v << 2 | v >> 4 (widenDacValue): 0 is 0 and 63 is 255, in even
// steps.
//
// Escape table: N entries of two bytes, colour then escape code, no count or terminator. An
// escape code is a palette index that no pixel of the picture uses, so in the stream it can
// only announce a run. The writer pairs the N most frequent colours with the N smallest unused
// indices, most frequent first; N is the smaller of the used and unused counts.
//
// Pixel stream: items until the 64,000th pixel is drawn, rows joined (a run may cross from one
// row into the next), with no header, length or terminator:
//   literal  1 byte   b, not an escape code      one pixel of colour b
//   run      2 bytes  escape code e, count n     n pixels of the colour the table pairs with e
// The viewer searches the table in order for each byte and ends after the item that reaches
// pixel 64,000. The writer's counts lie between kShortestRun and kLongestRun (2 to 253); the
// viewer takes any count byte, and bytes after the last item are never read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/picture.hpp"
#include "viewer/viewer_templates.hpp"

namespace lumacoil {

// Offsets of the fields and parts, by variant.
inline constexpr std::size_t kPaletteOffsetField = viewer::kViewerHead.size();  // a word
inline constexpr std::size_t kCompressedSignatureOffset = viewer::kCompressedCodeLength;
inline constexpr std::size_t kUncompressedSignatureOffset = viewer::kUncompressedCodeLength;
inline constexpr std::size_t kCompressedPaletteOffset =
    kCompressedSignatureOffset + viewer::kSignatureBlockLength;
inline constexpr std::size_t kUncompressedPaletteOffset =
    kUncompressedSignatureOffset + viewer::kSignatureBlockLength;
inline constexpr std::size_t kPackedPaletteSize = viewer::kPackedPaletteLength;
inline constexpr std::size_t kEscapeTableOffset = kCompressedPaletteOffset + kPackedPaletteSize;
inline constexpr std::size_t kStoredPixelsOffset = kUncompressedPaletteOffset + kPackedPaletteSize;
inline constexpr std::size_t kUncompressedFileSize = kStoredPixelsOffset + kPixelCount;

// The compressed variant's patched words, inside the decoder prologue.
inline constexpr std::size_t kDecoderPrologueOffset =
    kPaletteOffsetField + viewer::kPaletteOffsetLength + viewer::kPaletteLoader.size();
inline constexpr std::size_t kTableLengthField =
    kDecoderPrologueOffset + viewer::kPrologueTableLengthField.offset;  // 2N
inline constexpr std::size_t kEntryCountField =
    kDecoderPrologueOffset + viewer::kPrologueEntryCountField.offset;  // N

// The escape table and the runs.
inline constexpr std::size_t kMaxEscapeEntries = 128;  // the smaller of used and unused counts
inline constexpr std::size_t kShortestRun = 2;
inline constexpr std::size_t kLongestRun = 253;  // a run grown to 252 by triples takes one more

// The VGA DAC's 6-bit component value as 8 bits: the top bits repeated below it.
constexpr std::uint8_t widenDacValue(std::uint8_t value) {
    const unsigned six = value & 0x3FU;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

static_assert(kPaletteOffsetField == 21 && kTableLengthField == 74 && kEntryCountField == 79);
static_assert(kCompressedSignatureOffset == 133 && kUncompressedSignatureOffset == 90);
static_assert(kCompressedPaletteOffset == 280 && kUncompressedPaletteOffset == 237);
static_assert(kPackedPaletteSize == 576 && kPackedPaletteSize * 4 == kPaletteSize * 3);
static_assert(kEscapeTableOffset == 856 && kStoredPixelsOffset == 813);
static_assert(kUncompressedFileSize == 64'813);
// The addresses built into the viewer's code are the ones these offsets give.
static_assert(kCompressedPaletteOffset + viewer::kLoadAddress == viewer::kCompressedPaletteAddress);
static_assert(kUncompressedPaletteOffset + viewer::kLoadAddress == viewer::kUncompressedPaletteAddress);
static_assert(kEscapeTableOffset + viewer::kLoadAddress == viewer::kEscapeTableAddress);
static_assert(kStoredPixelsOffset + viewer::kLoadAddress == viewer::kStoredPixelsAddress);
static_assert(kMaxEscapeEntries == kColourCount / 2);
static_assert(widenDacValue(0) == 0 && widenDacValue(63) == 255 && widenDacValue(32) == 130);

}  // namespace lumacoil
