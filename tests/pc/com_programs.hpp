// Hand-assembled .COM programs shared by the pc tests, each with its listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumacoil::pc::test {

// A minimal viewer of the shape PIXCOM's viewer has: mode 13h, a full palette through the DAC
// ports, a picture, a key wait, mode 3, INT 21h/4Ch. DAC value k is k & 0FFh (the DAC keeps
// the low 6 bits); pixel k is k >> 3 (low byte), so a misplaced row or column shows.
inline const std::vector<std::uint8_t> kWellBehavedViewer = {
    0x0E,              // 0100 push cs
    0x1F,              // 0101 pop ds
    0x68, 0x00, 0xA0,  // 0102 push 0A000h
    0x07,              // 0105 pop es
    0xB0, 0x13,        // 0106 mov al,13h            ; AH = 0 from the loader
    0xCD, 0x10,        // 0108 int 10h
    0xBA, 0xC8, 0x03,  // 010A mov dx,3C8h
    0x33, 0xC0,        // 010D xor ax,ax
    0xEE,              // 010F out dx,al             ; DAC index 0
    0x42,              // 0110 inc dx                ; 3C9h
    0xB9, 0x00, 0x03,  // 0111 mov cx,768
    0xEE,              // 0114 out dx,al
    0xFE, 0xC0,        // 0115 inc al
    0xE2, 0xFB,        // 0117 loop 0114
    0x33, 0xFF,        // 0119 xor di,di
    0xB9, 0x00, 0xFA,  // 011B mov cx,64000
    0x8B, 0xC7,        // 011E mov ax,di
    0xC1, 0xE8, 0x03,  // 0120 shr ax,3
    0xAA,              // 0123 stosb
    0xE2, 0xF8,        // 0124 loop 011E
    0x33, 0xC0,        // 0126 xor ax,ax
    0xCD, 0x16,        // 0128 int 16h
    0xB8, 0x03, 0x00,  // 012A mov ax,3
    0xCD, 0x10,        // 012D int 10h
    0xB4, 0x4C,        // 012F mov ah,4Ch
    0xCD, 0x21,        // 0131 int 21h               ; return code 3, left by the mode set
};
// Counted by hand from the listing: 11 + 768 * 3 + 2 + 64,000 * 4 + 6.
inline constexpr std::uint64_t kWellBehavedViewerInstructions = 258'323;

inline std::uint8_t viewerDacValue(std::size_t index) {
    return static_cast<std::uint8_t>(index & 0x3F);
}
inline std::uint8_t viewerPixel(std::size_t index) { return static_cast<std::uint8_t>(index >> 3); }

}  // namespace lumacoil::pc::test
