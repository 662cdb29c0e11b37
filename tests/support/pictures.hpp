// Pictures and palettes for tests and benchmarks: 64,000 pixel bytes in raw image order, each
// made to show one property of the census, the encoder or the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "codec/picture.hpp"
#include "tests/support/fake_host.hpp"

namespace lumacoil::testing {

using Picture = Bytes;  // kPixelCount bytes

// Every pixel the same index: the smallest stream (506 bytes).
Picture singleColourPicture(std::uint8_t colour);

// Indices first, first + 1, ... first + count - 1 (mod 256) over and over, so no two neighbours
// are equal once count is 2 or more: exactly `count` colours used, and a stream of 64,000
// literals whatever the escape table.
Picture colourCyclePicture(std::size_t count, std::uint8_t first = 0);

// Stretches of `length` pixels taking the colours in turn, the stretches running on from one
// row into the next: runs that cross rows and, above 253, the longest run.
Picture stripesPicture(std::size_t length, std::initializer_list<std::uint8_t> colours);

// Independent random pixels from the first `colourCount` indices (fixed seed, repeatable).
Picture noisePicture(std::uint32_t seed, std::size_t colourCount = 256);

// Like a poster: large flat areas of a few colours, bands of different widths and a dithered
// corner, so runs of every length, literals of coded colours and uncoded colours all occur.
Picture posterPicture();

// The picture with `ending` written over its last pixels.
Picture withEnding(Picture picture, std::initializer_list<std::uint8_t> ending);

// A palette of DAC values 0 to 63 that differ from entry to entry.
Palette rampPalette();

// The raw image file of a palette and a picture: 768 + 64,000 bytes.
Bytes rawImageFile(const Palette& palette, const Picture& picture);

}  // namespace lumacoil::testing
