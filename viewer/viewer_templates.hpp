// The viewer's machine code: the fixed pieces that every viewer executable begins with.
//
// DOS loads a .COM file at offset 100h of one segment and starts at its first byte, so a byte's
// address is its file offset + 100h. The two arrangements of the pieces:
//
//   compressed (133 bytes of code)        uncompressed (90 bytes of code)
//   0100h ViewerHead               21     0100h ViewerHead                21
//   0115h PaletteOffsetCompressed   2     0115h PaletteOffsetUncompressed  2
//   0117h PaletteLoader            49     0117h PaletteLoader             49
//   0148h DecoderPrologue           9     0148h PixelCopy                  5
//   0151h RunDecoder               39     014Dh ViewerTail                13
//   0178h ViewerTail               13
//   then the 147-byte signature block, the 576-byte packed palette and the picture.
//
// The code addresses the palette (0218h or 01EDh) and the escape table (0458h) with constants
// built into it. They hold for every picture only because every piece, the signature block and
// the packed palette have fixed lengths. The palette's address bytes are worked out from those
// lengths; the escape table's, inside RunDecoder's own bytes, is checked against them by a
// static_assert at the end, so a changed length that moves it fails to compile. Only the two
// operands of the DecoderPrologue (2N and N, N the number of escape table entries) vary per
// picture.
//
// The comment beside each row of bytes is its disassembly: the offset in the piece, then the
// instruction. The listing test (tests/listing) disassembles the pieces and compares them with
// these comments row by row, so a comment must change with its bytes.
//
// The code needs an 80186: push imm16 (68h) in the head and shifts by an immediate count (C0h)
// in the palette loader. It expects what DOS gives a .COM program: AH = 0, the direction flag
// clear, a usable stack (it keeps at most one word on it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumacoil::viewer {

template <std::size_t Size>
using Code = std::array<std::uint8_t, Size>;

// Sets DS and ES, selects mode 13h, starts the DAC at entry 0 and ends with the opcode of
// `mov si, imm16` whose operand, the palette's address, is the next piece.
inline constexpr Code<21> kViewerHead{
    0x0E,              // 00  push cs
    0x1F,              // 01  pop ds             DS = CS: the palette, table and pixels
    0x68, 0x00, 0xA0,  // 02  push 0A000h
    0x07,              // 05  pop es             ES = display memory
    0xB0, 0x13,        // 06  mov al, 13h        AH is 0 at entry, as DOS leaves it
    0xCD, 0x10,        // 08  int 10h            BIOS set mode 13h: 320 x 200, 256 colours
    0xBA, 0xC8, 0x03,  // 0A  mov dx, 3C8h       DAC write index port
    0x33, 0xC0,        // 0D  xor ax, ax
    0xEE,              // 0F  out dx, al         DAC write index = 0
    0x42,              // 10  inc dx             DX = 3C9h, DAC data port
    0xB9, 0xC0, 0x00,  // 11  mov cx, 00C0h      192 groups of three packed bytes
    0xBE,              // 14  mov si, imm16      operand: the next piece
};

// The operand of the head's `mov si` is the next piece, PaletteOffsetCompressed or
// PaletteOffsetUncompressed: where the packed palette lies in each arrangement. Its two bytes
// are worked out below, after the code, from the lengths of everything before the palette.
inline constexpr std::size_t kPaletteOffsetLength = 2;

// Unpacks 192 groups b0 b1 b2 into four 6-bit DAC values each, straight to port 3C9h, and
// leaves SI on the byte after the packed palette and DI on the top left pixel.
inline constexpr Code<49> kPaletteLoader{
    0xAD,              // 00  lodsw              AL = b0, AH = b1
    0x8B, 0xD8,        // 01  mov bx, ax         BL = b0, BH = b1
    0xAC,              // 03  lodsb              AL = b2
    0x8A, 0xE0,        // 04  mov ah, al         AH = b2
    0x8A, 0xC3,        // 06  mov al, bl
    0xC0, 0xE8, 0x02,  // 08  shr al, 2          value 1 = b0 >> 2
    0xEE,              // 0B  out dx, al
    0xC0, 0xE3, 0x06,  // 0C  shl bl, 6
    0xC0, 0xEB, 0x02,  // 0F  shr bl, 2          BL = (b0 & 3) << 4
    0x8A, 0xC7,        // 12  mov al, bh
    0xC0, 0xE8, 0x04,  // 14  shr al, 4
    0x0A, 0xC3,        // 17  or al, bl          value 2 = (b0 & 3) << 4 | b1 >> 4
    0xEE,              // 19  out dx, al
    0xC0, 0xE7, 0x04,  // 1A  shl bh, 4
    0xC0, 0xEF, 0x02,  // 1D  shr bh, 2          BH = (b1 & 0Fh) << 2
    0x8A, 0xC4,        // 20  mov al, ah
    0xC0, 0xE8, 0x06,  // 22  shr al, 6
    0x0A, 0xC7,        // 25  or al, bh          value 3 = (b1 & 0Fh) << 2 | b2 >> 6
    0xEE,              // 27  out dx, al
    0x8A, 0xC4,        // 28  mov al, ah
    0x24, 0x3F,        // 2A  and al, 3Fh        value 4 = b2 & 3Fh
    0xEE,              // 2C  out dx, al
    0xE2, 0xD1,        // 2D  loop 00            192 times
    0x33, 0xFF,        // 2F  xor di, di         DI = 0, the top left pixel
};

// Compressed arrangement only. Moves SI from the escape table to the pixel stream and holds
// the first instructions of each decoding step; RunDecoder jumps back to its lodsb. The writer
// fills the two operand fields, so the piece is a template with zeros there.
inline constexpr Code<9> kDecoderPrologue{
    0x81, 0xC6,  // 00  add si, imm16
    0x00, 0x00,  // 02    operand 2N         SI = 0458h + 2N, the first stream byte
    0xAC,        // 04  lodsb                each step: AL = next stream byte
    0x56,        // 05  push si              keep the stream position during the search
    0xB9,        // 06  mov cx, imm16
    0x00, 0x00,  // 07    operand N          CX = entries to search
};

// The parts of the DecoderPrologue as the writer puts them into the file, in order.
struct CodeSlice {
    std::size_t offset;
    std::size_t length;
};
inline constexpr CodeSlice kPrologueAddSi{0, 2};             // 81 C6
inline constexpr CodeSlice kPrologueTableLengthField{2, 2};  // 2N: the table's bytes
inline constexpr CodeSlice kPrologueStepStart{4, 2};         // AC 56
inline constexpr CodeSlice kPrologueMovCx{6, 1};             // B9
inline constexpr CodeSlice kPrologueEntryCountField{7, 2};   // N: the table's entries
inline constexpr std::size_t kPrologueStepEntry = 4;         // where RunDecoder jumps back to

// Searches the escape table for the stream byte in AL; a match is a run (escape code, count),
// no match a literal. Decoding ends after the item that brings DI to 64,000.
inline constexpr Code<39> kRunDecoder{
    0xBE, 0x58, 0x04,        // 00  mov si, 0458h      SI = first escape table entry
    0x8B, 0x1C,              // 03  mov bx, [si]       BL = colour, BH = escape code
    0x3A, 0xF8,              // 05  cmp bh, al
    0x74, 0x0E,              // 07  je 17              an escape code: a run
    0x46,                    // 09  inc si
    0x46,                    // 0A  inc si             next entry
    0xE2, 0xF6,              // 0B  loop 03            at most N entries
    0xAA,                    // 0D  stosb              a literal: one pixel
    0x5E,                    // 0E  pop si             stream position after the literal
    0x81, 0xFF, 0x00, 0xFA,  // 0F  cmp di, 0FA00h     64,000 pixels done?
    0x73, 0x12,              // 13  jae 27             yes: on to ViewerTail
    0xEB, 0xE4,              // 15  jmp prologue+04    next item
    0x5E,                    // 17  pop si             stream position after the code
    0xAC,                    // 18  lodsb              AL = count
    0x8A, 0xC8,              // 19  mov cl, al         CX = count (CH is 0: CX never passed N)
    0x8A, 0xC3,              // 1B  mov al, bl         the entry's colour
    0xF3, 0xAA,              // 1D  rep stosb          count pixels of it
    0x81, 0xFF, 0x00, 0xFA,  // 1F  cmp di, 0FA00h
    0x73, 0x02,              // 23  jae 27             on to ViewerTail
    0xEB, 0xD4,              // 25  jmp prologue+04    next item
};

// Uncompressed arrangement only: the 64,000 stored pixels to the screen, a word at a time.
inline constexpr Code<5> kPixelCopy{
    0xB9, 0x00, 0x7D,  // 00  mov cx, 7D00h      32,000 words
    0xF3, 0xA5,        // 03  rep movsw          DS:SI (stored pixels) to ES:DI (A000h:0)
};

// Waits for a key, returns to text mode and ends; the return code is what the BIOS leaves
// in AL.
inline constexpr Code<13> kViewerTail{
    0x33, 0xC0,        // 00  xor ax, ax
    0xCD, 0x16,        // 02  int 16h            wait for a key and take it from the buffer
    0xB8, 0x03, 0x00,  // 04  mov ax, 0003h
    0xCD, 0x10,        // 07  int 10h            BIOS set mode 3: 80 x 25 text
    0xB4, 0x4C,        // 09  mov ah, 4Ch
    0xCD, 0x21,        // 0B  int 21h            DOS terminate with AL
};

// What follows the code in both arrangements; the addresses below take these lengths for
// granted.
inline constexpr std::uint16_t kLoadAddress = 0x0100;  // where DOS puts a .COM's first byte
inline constexpr std::size_t kSignatureBlockLength = 147;
inline constexpr std::size_t kPackedPaletteLength = 576;

inline constexpr std::size_t kCompressedCodeLength =
    kViewerHead.size() + kPaletteOffsetLength + kPaletteLoader.size() + kDecoderPrologue.size() +
    kRunDecoder.size() + kViewerTail.size();
inline constexpr std::size_t kUncompressedCodeLength = kViewerHead.size() + kPaletteOffsetLength +
                                                       kPaletteLoader.size() + kPixelCopy.size() +
                                                       kViewerTail.size();

// Where the palette, the escape table and the stored pixels lie when DOS has loaded the file.
inline constexpr std::size_t kCompressedPaletteAddress =
    kLoadAddress + kCompressedCodeLength + kSignatureBlockLength;
inline constexpr std::size_t kUncompressedPaletteAddress =
    kLoadAddress + kUncompressedCodeLength + kSignatureBlockLength;
inline constexpr std::size_t kEscapeTableAddress = kCompressedPaletteAddress + kPackedPaletteLength;
inline constexpr std::size_t kStoredPixelsAddress =
    kUncompressedPaletteAddress + kPackedPaletteLength;

namespace detail {

constexpr std::uint16_t wordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

constexpr Code<2> littleEndianWord(std::size_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
}

// The offset a short jump (je, jae, jmp, loop) at `at` lands on, relative to the piece.
template <std::size_t Size>
constexpr long shortJumpTarget(const Code<Size>& code, std::size_t at) {
    const int displacement = code[at + 1] < 0x80 ? code[at + 1] : code[at + 1] - 0x100;
    return static_cast<long>(at) + 2 + displacement;
}

}  // namespace detail

// The palette's address as a word, and as the two bytes after the head's `mov si` opcode.
inline constexpr auto kPaletteAddressCompressed = static_cast<std::uint16_t>(kCompressedPaletteAddress);
inline constexpr auto kPaletteAddressUncompressed = static_cast<std::uint16_t>(kUncompressedPaletteAddress);
inline constexpr Code<kPaletteOffsetLength> kPaletteOffsetCompressed =
    detail::littleEndianWord(kPaletteAddressCompressed);  // dw 0218h
inline constexpr Code<kPaletteOffsetLength> kPaletteOffsetUncompressed =
    detail::littleEndianWord(kPaletteAddressUncompressed);  // dw 01EDh

static_assert(kViewerHead.size() == 21);
static_assert(kPaletteOffsetCompressed.size() == 2 && kPaletteOffsetUncompressed.size() == 2);
static_assert(kPaletteLoader.size() == 49);
static_assert(kDecoderPrologue.size() == 9);
static_assert(kRunDecoder.size() == 39);
static_assert(kPixelCopy.size() == 5);
static_assert(kViewerTail.size() == 13);
static_assert(kCompressedCodeLength == 133 && kUncompressedCodeLength == 90);

// The addresses built into the code are the ones the layout gives.
static_assert(kCompressedPaletteAddress == 0x0218 && kUncompressedPaletteAddress == 0x01ED);
static_assert(kEscapeTableAddress == 0x0458 && kStoredPixelsAddress == 0x042D);
static_assert(detail::wordAt(kPaletteOffsetCompressed.data()) == 0x0218 &&
              detail::wordAt(kPaletteOffsetUncompressed.data()) == 0x01ED);
static_assert(detail::wordAt(&kRunDecoder[1]) == kEscapeTableAddress);

// The slices of the prologue cover its nine bytes in order, and the fields are the operands.
static_assert(kPrologueAddSi.offset == 0 &&
              kPrologueTableLengthField.offset == kPrologueAddSi.offset + kPrologueAddSi.length &&
              kPrologueStepStart.offset ==
                  kPrologueTableLengthField.offset + kPrologueTableLengthField.length &&
              kPrologueMovCx.offset == kPrologueStepStart.offset + kPrologueStepStart.length &&
              kPrologueEntryCountField.offset == kPrologueMovCx.offset + kPrologueMovCx.length &&
              kPrologueEntryCountField.offset + kPrologueEntryCountField.length ==
                  kDecoderPrologue.size());
static_assert(kDecoderPrologue[kPrologueStepEntry] == 0xAC);  // lodsb

// Every jump lands where the listing says: the loops on their own first instructions, the
// decoder's backward jumps on the prologue's lodsb (which stands just before the decoder) and
// its forward jumps on the first byte after it, ViewerTail.
static_assert(detail::shortJumpTarget(kPaletteLoader, 0x2D) == 0x00);
static_assert(detail::shortJumpTarget(kRunDecoder, 0x07) == 0x17);
static_assert(detail::shortJumpTarget(kRunDecoder, 0x0B) == 0x03);
static_assert(detail::shortJumpTarget(kRunDecoder, 0x13) == static_cast<long>(kRunDecoder.size()));
static_assert(detail::shortJumpTarget(kRunDecoder, 0x23) == static_cast<long>(kRunDecoder.size()));
static_assert(detail::shortJumpTarget(kRunDecoder, 0x15) ==
              static_cast<long>(kPrologueStepEntry) - static_cast<long>(kDecoderPrologue.size()));
static_assert(detail::shortJumpTarget(kRunDecoder, 0x25) ==
              static_cast<long>(kPrologueStepEntry) - static_cast<long>(kDecoderPrologue.size()));

}  // namespace lumacoil::viewer
