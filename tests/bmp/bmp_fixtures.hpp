// Small BMP files made to order for the BMP import tests: a well-formed 320 x 200 x 8 file by
// default, with any header field changed or the file cut short or lengthened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumacoil::testing::bmp {

using FixtureBytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kWellFormedSize = 65078;
inline constexpr std::size_t kFixturePixelOffset = 1078;

struct BmpFixture {
    std::uint8_t signature0 = 0x42;  // 'B'
    std::uint8_t signature1 = 0x4D;  // 'M'
    std::uint32_t pixelOffset = 1078;
    std::uint32_t infoHeaderSize = 40;
    std::int32_t width = 320;
    std::int32_t height = 200;
    std::uint16_t bitsPerPixel = 8;
    std::uint32_t compression = 0;
    std::size_t length = kWellFormedSize;  // cut short or padded with 0xEE after the pixels
};

// Stored row s (s = 0 is the bottom row of the picture) holds (s + 3x) mod 256 at column x,
// so every row differs from every other one in its first byte.
inline std::uint8_t storedPixel(std::size_t storedRow, std::size_t x) {
    return static_cast<std::uint8_t>((storedRow + 3 * x) % 256);
}

// Colour-table entry i is blue = green = red = i, except entry 1, which is blue FF, green 80,
// red 03, reserved 77: distinct channels, and low bits that a rounding conversion would keep.
inline FixtureBytes makeBmp(const BmpFixture& f = {}) {
    FixtureBytes bytes(kWellFormedSize, 0);
    auto put16 = [&bytes](std::size_t at, std::uint32_t value) {
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        put16(at, value & 0xFFFFu);
        put16(at + 2, value >> 16);
    };
    bytes[0] = f.signature0;
    bytes[1] = f.signature1;
    put32(2, static_cast<std::uint32_t>(kWellFormedSize));
    put32(10, f.pixelOffset);
    put32(14, f.infoHeaderSize);
    put32(18, static_cast<std::uint32_t>(f.width));
    put32(22, static_cast<std::uint32_t>(f.height));
    put16(26, 1);  // planes
    put16(28, f.bitsPerPixel);
    put32(30, f.compression);
    put32(34, 64000);  // image size
    put32(46, 256);    // colours used
    for (std::size_t i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        bytes[54 + 4 * i] = level;
        bytes[54 + 4 * i + 1] = level;
        bytes[54 + 4 * i + 2] = level;
    }
    bytes[54 + 4] = 0xFF;
    bytes[54 + 5] = 0x80;
    bytes[54 + 6] = 0x03;
    bytes[54 + 7] = 0x77;
    for (std::size_t s = 0; s < 200; ++s) {
        for (std::size_t x = 0; x < 320; ++x) bytes[kFixturePixelOffset + 320 * s + x] = storedPixel(s, x);
    }
    bytes.resize(f.length, 0xEE);
    return bytes;
}

}  // namespace lumacoil::testing::bmp
