/*
 * Builds the pictures and viewer programs that end-to-end tests work with, and judges what a
 * viewer put on screen. A picture becomes a raw or BMP file, a converter run in-process on a fake
 * host turns that file into a .COM, and the emulated run of the .COM is compared with the picture
 * value by value. The palette is compared as the values the DAC ends up with, so it has its own
 * prediction step. Helpers that return data report trouble as a non-fatal test failure and still
 * return something, so callers must expect an empty or blank result.
 */
#include "tests/e2e/viewer_check.hpp"

#include "tests/support/programs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bmp/bmp_import.hpp"
#include "core/run_sequence.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/patient_limits.hpp"
#include "profiles/pixcom_profile.hpp"
#include "profiles/dibcom_profile.hpp"

namespace lumacoil::e2e {

// Bytes past the raw image size are ignored. A short file fails the test but still gives a
// full-sized picture of zeros, so a caller can go on comparing pixels without reading out of
// bounds.
TestImage splitRawImage(std::span<const std::uint8_t> rawFile) {
    TestImage image;
    if (rawFile.size() < kRawImageSize) {
        ADD_FAILURE() << "a raw image of " << rawFile.size() << " bytes";
        image.pixels.assign(kPixelCount, 0);
        return image;
    }
    std::copy_n(rawFile.begin(), kPaletteSize, image.palette.begin());
    image.pixels.assign(rawFile.begin() + kPaletteSize, rawFile.begin() + kRawImageSize);
    return image;
}

Bytes joinRawImage(const TestImage& image) {
    return testing::rawImageFile(image.palette, image.pixels);
}

// Works on groups of four values, which cross colour borders because a colour has three. Values up
// to 63 come back unchanged. Larger ones spill into their neighbour: for 0, 64, 0, 0 the first sum
// is 0 + 64 / 16 = 4, which unpacks to 1, while 16 * 64 wraps to 0, so the group shows 1, 0, 0, 0.
std::array<std::uint8_t, kPaletteSize> dacValuesShownFor(const Palette& palette) {
    std::array<std::uint8_t, kPaletteSize> dac{};
    for (std::size_t g = 0; g < kPaletteSize / 4; ++g) {
        const unsigned a = palette[4 * g];
        const unsigned b = palette[4 * g + 1];
        const unsigned c = palette[4 * g + 2];
        const unsigned d = palette[4 * g + 3];
        // The three packed bytes, as sums that drop what does not fit into a byte.
        const unsigned b0 = (4 * a + b / 16) % 256;
        const unsigned b1 = (16 * b + c / 4) % 256;
        const unsigned b2 = (64 * c + d % 64) % 256;
        // The viewer's unpacking: six bits at a time, most significant first.
        dac[4 * g] = static_cast<std::uint8_t>(b0 >> 2);
        dac[4 * g + 1] = static_cast<std::uint8_t>((b0 & 3) << 4 | b1 >> 4);
        dac[4 * g + 2] = static_cast<std::uint8_t>((b1 & 15) << 2 | b2 >> 6);
        dac[4 * g + 3] = static_cast<std::uint8_t>(b2 & 63);
    }
    return dac;
}

Bytes bmpFileOf(const TestImage& image) {
    Bytes bmp(kBmpFileSize, 0);
    // Writes the low byte first, as BMP fields need: 256 in four bytes becomes 0, 1, 0, 0.
    auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(kBmpFileSize), 4);
    put(10, static_cast<std::uint32_t>(kBmpPixelOffset), 4);
    put(14, 40, 4);  // information header size
    put(18, static_cast<std::uint32_t>(kScreenWidth), 4);
    // A positive height declares the rows as stored bottom-up, which the row loop below has to
    // match.
    put(22, static_cast<std::uint32_t>(kScreenHeight), 4);
    put(26, 1, 2);  // planes
    put(28, 8, 2);  // bits per pixel
    put(30, 0, 4);  // no compression
    put(34, static_cast<std::uint32_t>(kPixelCount), 4);
    put(46, 256, 4);  // colours used
    for (std::size_t entry = 0; entry < 256; ++entry) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Only the low six bits are kept, then widened to eight by repeating the top two at
            // the bottom: 63 becomes 255 and 32 becomes 130. Shifting right by two gives the six
            // bits back.
            const unsigned six = image.palette[3 * entry + channel] & 63U;
            // A BMP entry is blue, green, red, reserved; the reserved byte stays 0.
            bmp[kBmpHeaderSize + 4 * entry + (2 - channel)] =
                static_cast<std::uint8_t>(six << 2 | six >> 4);
        }
    }
    for (std::size_t row = 0; row < kScreenHeight; ++row) {
        const std::size_t stored = kScreenHeight - 1 - row;
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(row * kScreenWidth),
                    kScreenWidth,
                    bmp.begin() + static_cast<std::ptrdiff_t>(kBmpPixelOffset + stored * kScreenWidth));
    }
    return bmp;
}

// The palette to expect after a trip through bmpFileOf, which drops the bits above the low six: 70
// becomes 6.
TestImage throughBmp(TestImage image) {
    for (auto& value : image.palette) value &= 63;
    return image;
}

Bytes makeViewer(Tool tool, Variant variant, const Bytes& input) {
    const std::string name = tool == Tool::Pixcom ? "PICTURE.RAW" : "PICTURE.BMP";
    testing::FakeHost host(variant == Variant::Uncompressed ? name + " /D" : name);
    host.putFile(name, input);
    const int exitCode = runTool(tool == Tool::Pixcom ? kPixcomProfile : kDibcomProfile, host);
    // Success needs both a zero exit code and the output file. Otherwise the result is empty,
    // which callers can test for before running it.
    if (exitCode != 0 || !host.hasFile("PICTURE.COM")) {
        ADD_FAILURE() << "the run ended with " << exitCode << ":\n" << host.console();
        return {};
    }
    return host.file("PICTURE.COM");
}

namespace {

// Names the first of `count` values where `shown` and `wanted` differ, and how many do.
template <typename Describe>
bool sameValues(const std::uint8_t* shown, const std::uint8_t* wanted, std::size_t count,
                Describe describe, std::ostream& why) {
    // Reads `count` values from both pointers, so the caller must make sure that both hold that
    // many.
    const auto [first, ignored] = std::mismatch(shown, shown + count, wanted);
    if (first == shown + count) return true;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < count; ++i) differing += shown[i] != wanted[i] ? 1 : 0;
    const auto at = static_cast<std::size_t>(first - shown);
    // The braces turn each byte into a number; streamed as it is, it would print as a character.
    why << describe(at) << " is " << unsigned{shown[at]} << ", expected " << unsigned{wanted[at]}
        << " (" << differing << " of " << count << " differ)";
    return false;
}

}  // namespace

::testing::AssertionResult showsPicture(const pc::RunResult& run, const TestImage& expected) {
    // The run must first count as a viewer's, so that a crash or a timeout is not reported as a
    // wrong colour or pixel.
    if (const std::string why = pc::whyNotViewer(run); !why.empty())
        return ::testing::AssertionFailure() << "not a viewer: " << why;
    if (run.returnCode != 3)
        return ::testing::AssertionFailure() << "ended with return code " << unsigned{run.returnCode}
                                             << ", expected 3 from the final mode set";
    std::ostringstream why;
    const auto dac = dacValuesShownFor(expected.palette);
    const char* const channels[] = {"red", "green", "blue"};
    if (!sameValues(run.dac.data(), dac.data(), dac.size(),
                    [&](std::size_t at) {
                        return "DAC " + std::string(channels[at % 3]) + " of colour " +
                               std::to_string(at / 3);
                    },
                    why))
        return ::testing::AssertionFailure() << why.str();
    // Must come before the pixel comparison, which reads a full screen through a bare pointer.
    if (expected.pixels.size() != kPixelCount)
        return ::testing::AssertionFailure() << "expected a picture of " << expected.pixels.size()
                                             << " pixels";
    if (!sameValues(run.screen.data(), expected.pixels.data(), kPixelCount,
                    [](std::size_t at) {
                        return "pixel (" + std::to_string(at % kScreenWidth) + ", " +
                               std::to_string(at / kScreenWidth) + ")";
                    },
                    why))
        return ::testing::AssertionFailure() << why.str();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult showsPicture(std::span<const std::uint8_t> viewer,
                                        const TestImage& expected) {
    return showsPicture(pc::runViewer(viewer, testing::patientLimits()), expected);
}

Bytes sampleFile(const std::string& name) {
    Bytes bytes = testing::sampleBytes(name);
    if (bytes.empty()) ADD_FAILURE() << "no sample " << name;
    return bytes;
}

}  // namespace lumacoil::e2e
