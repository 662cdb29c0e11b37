// The palette packed four DAC values into three bytes.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "codec/palette_packing.hpp"

namespace lumacoil {
namespace {

// What the viewer's palette loader sends to the DAC for one packed group b0 b1 b2.
std::array<std::uint8_t, 4> unpackGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return {static_cast<std::uint8_t>(b0 >> 2), static_cast<std::uint8_t>((b0 & 3) << 4 | b1 >> 4),
            static_cast<std::uint8_t>((b1 & 0x0F) << 2 | b2 >> 6), static_cast<std::uint8_t>(b2 & 0x3F)};
}

TEST(PalettePacking, PacksEachGroupOfFourValuesBySumsModulo256) {
    struct Case {
        std::array<std::uint8_t, 4> values;
        std::array<std::uint8_t, 3> packed;
        std::array<std::uint8_t, 4> shown;  // what the viewer sends to the DAC
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, {0x29, 0x47, 0xA8}, {10, 20, 30, 40}},
        {{63, 63, 63, 63}, {0xFF, 0xFF, 0xFF}, {63, 63, 63, 63}},
        {{0, 0, 0, 0}, {0x00, 0x00, 0x00}, {0, 0, 0, 0}},
        // Values above 63: bits that do not fit are lost, high bits carry into the value before.
        {{64, 0, 0, 0}, {0x00, 0x00, 0x00}, {0, 0, 0, 0}},
        {{0, 64, 0, 0}, {0x04, 0x00, 0x00}, {1, 0, 0, 0}},
        {{0, 255, 0, 0}, {0x0F, 0xF0, 0x00}, {3, 63, 0, 0}},
        {{63, 255, 0, 0}, {0x0B, 0xF0, 0x00}, {2, 63, 0, 0}},  // the carry out of byte 0 is lost
        {{0, 0, 0, 255}, {0x00, 0x00, 0x3F}, {0, 0, 0, 63}},   // D counts with its low six bits
        {{0, 0, 200, 0}, {0x00, 0x32, 0x00}, {0, 3, 8, 0}},
    };
    for (const Case& c : cases) {
        // The group at the start, in the middle (across entry boundaries) and at the end.
        for (const std::size_t group : {0u, 77u, 191u}) {
            Palette palette{};
            std::copy(c.values.begin(), c.values.end(), palette.begin() + static_cast<std::ptrdiff_t>(4 * group));
            const PackedPalette packed = packPalette(palette);
            const std::array<std::uint8_t, 3> got{packed[3 * group], packed[3 * group + 1], packed[3 * group + 2]};
            EXPECT_EQ(got, c.packed) << "values " << int{c.values[0]} << " " << int{c.values[1]} << " "
                                     << int{c.values[2]} << " " << int{c.values[3]} << " in group " << group;
            EXPECT_EQ(unpackGroup(got[0], got[1], got[2]), c.shown);
            PackedPalette others = packed;
            std::fill_n(others.begin() + static_cast<std::ptrdiff_t>(3 * group), 3, std::uint8_t{0});
            EXPECT_EQ(others, PackedPalette{}) << "only the group's own bytes change";
        }
    }
}

TEST(PalettePacking, EveryDacValueReachesTheViewerUnchanged) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<unsigned> value(0, 63);
    for (int round = 0; round < 20; ++round) {
        Palette palette{};
        for (auto& v : palette) v = static_cast<std::uint8_t>(value(generator));
        if (round == 0) palette.fill(63);
        const PackedPalette packed = packPalette(palette);
        for (std::size_t g = 0; g < 192; ++g) {
            const auto shown = unpackGroup(packed[3 * g], packed[3 * g + 1], packed[3 * g + 2]);
            for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(shown[i], palette[4 * g + i]) << g;
        }
    }
}

}  // namespace
}  // namespace lumacoil
