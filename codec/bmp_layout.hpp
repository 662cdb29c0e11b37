// The Windows bitmap's layout, little-endian throughout: where its headers' fields sit and
// what their codes mean. DIBCOM reads one layout of it, imgcom writes that layout beside its
// program and decodes any BMP a user gives it; all three read these offsets from here.
//
//   offset    0    14 bytes  file header: "BM", file size, reserved, offset of the pixels
//   offset   14              information header: its own size first, then (in the 40-byte
//                            BITMAPINFOHEADER and the larger ones after it) width, height,
//                            planes, bits per pixel, compression, image size, resolution,
//                            colours used, colours important; the 12-byte OS/2 core header has
//                            16-bit width, height, planes and bits per pixel only
//   then                     bit masks (for bit-field pixels), the colour table, the pixels
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/picture.hpp"

namespace lumacoil::bmp_layout {

inline constexpr std::array<std::uint8_t, 2> kSignature{'B', 'M'};

// The file header's fields, by their offsets from the file's start.
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kFileSizeAt = 2;
inline constexpr std::size_t kPixelOffsetAt = 10;

// The information header's sizes, which tell its kinds apart.
inline constexpr std::uint32_t kCoreHeaderSize = 12;  // OS/2 BITMAPCOREHEADER
inline constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr std::uint32_t kV4HeaderSize = 108;   // BITMAPV4HEADER, the first with alpha's mask

// The information header's fields, by their offsets from the file's start.
inline constexpr std::size_t kInfoHeaderSizeAt = kFileHeaderSize;
inline constexpr std::size_t kWidthAt = 18;
inline constexpr std::size_t kHeightAt = 22;  // negative for rows stored top first
inline constexpr std::size_t kPlanesAt = 26;
inline constexpr std::size_t kBitsPerPixelAt = 28;
inline constexpr std::size_t kCompressionAt = 30;
inline constexpr std::size_t kImageSizeAt = 34;
inline constexpr std::size_t kHorizontalResolutionAt = 38;
inline constexpr std::size_t kVerticalResolutionAt = 42;
inline constexpr std::size_t kColoursUsedAt = 46;
inline constexpr std::size_t kColoursImportantAt = 50;
// The bit masks that follow a 40-byte header with bit-field pixels, or sit inside a larger one.
inline constexpr std::size_t kMasksAt = kFileHeaderSize + kInfoHeaderSize;

// The OS/2 core header's 16-bit fields.
inline constexpr std::size_t kCoreWidthAt = 18;
inline constexpr std::size_t kCoreHeightAt = 20;
inline constexpr std::size_t kCoreBitsPerPixelAt = 24;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6,
};

// A colour-table entry: blue, green, red, reserved.
inline constexpr std::size_t kColourTableEntrySize = 4;
// 72 dots per inch, in dots per metre.
inline constexpr std::uint32_t kResolution72Dpi = 2835;

}  // namespace lumacoil::bmp_layout

namespace lumacoil {

// The one layout of a 320 x 200 picture of 256 colours that DIBCOM converts and imgcom writes:
// a 40-byte information header, so the colour table starts at 54 and the pixels at 1,078,
// 200 rows of 320 indices, bottom row first, no fill bytes.
inline constexpr std::size_t kBmpHeaderSize = bmp_layout::kFileHeaderSize + bmp_layout::kInfoHeaderSize;  // 54
inline constexpr std::size_t kBmpColourTableSize = kColourCount * bmp_layout::kColourTableEntrySize;        // 1,024
inline constexpr std::size_t kBmpPixelOffset = kBmpHeaderSize + kBmpColourTableSize;                          // 1,078
inline constexpr std::size_t kBmpFileSize = kBmpPixelOffset + kPixelCount;                                    // 65,078

}  // namespace lumacoil
