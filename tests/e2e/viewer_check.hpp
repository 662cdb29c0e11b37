// What the end-to-end tests share: making a viewer executable with either tool on the fake
// host, and the one question they all ask of it: run on the emulated PC, does it show exactly
// this picture in exactly these colours?
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "codec/picture.hpp"
#include "pc/emulated_pc.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil::e2e {

using testing::Bytes;
using testing::Picture;

enum class Tool { Pixcom, Dibcom };
enum class Variant { Compressed, Uncompressed };  // Uncompressed: the option /D

inline void PrintTo(Tool tool, std::ostream* os) { *os << (tool == Tool::Pixcom ? "PIXCOM" : "DIBCOM"); }
inline void PrintTo(Variant variant, std::ostream* os) {
    *os << (variant == Variant::Compressed ? "compressed" : "/D");
}

// A raw image split into what the tools read: the palette and the 64,000 pixels.
struct TestImage {
    Palette palette{};
    Picture pixels;
};

TestImage splitRawImage(std::span<const std::uint8_t> rawFile);
Bytes joinRawImage(const TestImage& image);

// The 768 DAC values the viewer loads for this palette. Values of 0 to 63 arrive unchanged.
// Larger ones are packed by sums (taken modulo 256), so their high bits carry into the value
// before them or are lost, and the viewer unpacks the bits that are left; this works that out
// byte by byte, apart from the tools' own packing code.
std::array<std::uint8_t, kPaletteSize> dacValuesShownFor(const Palette& palette);

// The BMP file that DIBCOM converts into `image`: each 6-bit value widened to 8 bits so that
// shifting it right by two gives it back, rows stored bottom row first. Only the low six bits
// of a palette value can pass through a BMP.
Bytes bmpFileOf(const TestImage& image);

// What DIBCOM is expected to make of bmpFileOf(image): the palette cut to six bits.
TestImage throughBmp(TestImage image);

// Runs the tool on the fake host with `input` as its one argument (and /D for Uncompressed)
// and returns the executable it wrote; a run that fails is a test failure and gives nothing.
Bytes makeViewer(Tool tool, Variant variant, const Bytes& input);

// Runs `viewer` on the emulated PC and compares what it showed when it waited for its key with
// `expected`: a viewer's behaviour (mode 13h, all 256 colours loaded, a key wait, mode 3, the
// end through INT 21h/4Ch), the return code 3 that the final mode set leaves in AL, the 768
// DAC values (dacValuesShownFor) and the 64,000 screen bytes. A failure names the first value
// that differs and how many do.
::testing::AssertionResult showsPicture(std::span<const std::uint8_t> viewer,
                                        const TestImage& expected);
::testing::AssertionResult showsPicture(const pc::RunResult& run, const TestImage& expected);

// A sample picture from samples/, as bytes.
Bytes sampleFile(const std::string& name);

}  // namespace lumacoil::e2e
