// Stretches of pixels, found eight at a time: the census counts a picture stretch by stretch and
// the encoder codes it so, and both spend most of their time finding where one ends.
//
// A stretch is a maximal sequence of neighbouring pixels of one colour (rows joined, as in the
// raw image). A lone pixel is a stretch of one: its right neighbour has another colour.
//
// Both searches read the pixels as 64-bit words (memcpy'd, so alignment does not matter) and
// never read past `size`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumacoil {

namespace stretch_detail {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

inline std::uint64_t word(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The index, in memory order, of the first byte of a word (read from memory) that is not zero.
// Requires w != 0.
inline std::size_t firstNonZeroByte(std::uint64_t w) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(w) : std::countl_zero(w);
    return static_cast<std::size_t>(bit / 8);
}

// The top bit of every byte of w that is not zero (exact for each byte: no carry crosses bytes).
inline std::uint64_t nonZeroBytes(std::uint64_t w) { return (((w & kLow7) + kLow7) | w) & ~kLow7; }

}  // namespace stretch_detail

// The end of the stretch that pixel `from` belongs to, looked for from `from` on: the first
// position after it whose pixel differs from data[from], or `size`. Requires from < size.
inline std::size_t stretchEnd(const std::uint8_t* data, std::size_t from, std::size_t size) {
    using namespace stretch_detail;
    // A short stretch ends within the next word: where a pixel first differs from the next.
    // Comparing neighbours needs no colour, so the answer does not wait for one to be made.
    if (from + 9 <= size) {
        const std::uint64_t ends = word(data + from) ^ word(data + from + 1);
        if (ends != 0) return from + 1 + firstNonZeroByte(ends);
    }
    const std::uint64_t colour = data[from] * kEveryByte;
    std::size_t at = from + 1;
    // Four words at a time while they are all of the colour: long stretches are the common case
    // of a poster, and one test per 32 pixels keeps the loop short.
    while (at + 32 <= size && ((word(data + at) ^ colour) | (word(data + at + 8) ^ colour) |
                               (word(data + at + 16) ^ colour) | (word(data + at + 24) ^ colour)) == 0) {
        at += 32;
    }
    for (; at + 8 <= size; at += 8) {
        const std::uint64_t differing = word(data + at) ^ colour;
        if (differing != 0) return at + firstNonZeroByte(differing);
    }
    while (at < size && data[at] == data[from]) ++at;
    return at;
}

// The end of the lone pixels from `from` on: the first position p at or after `from` whose pixel
// equals pixel p + 1, or `size` when there is none. A lone pixel can be counted or written on
// its own without looking for a stretch.
inline std::size_t lonePixelsEnd(const std::uint8_t* data, std::size_t from, std::size_t size) {
    using namespace stretch_detail;
    std::size_t at = from;
    // Byte k of word(at) ^ word(at + 1) is zero exactly where pixel at + k equals its neighbour.
    for (; at + 9 <= size; at += 8) {
        const std::uint64_t equal = ~nonZeroBytes(word(data + at) ^ word(data + at + 1)) & ~kLow7;
        if (equal != 0) return at + firstNonZeroByte(equal);
    }
    while (at + 1 < size && data[at] != data[at + 1]) ++at;
    return at + 1 < size ? at : size;
}

}  // namespace lumacoil
