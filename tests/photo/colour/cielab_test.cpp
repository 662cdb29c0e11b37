// CIELAB as the colour-first remap measures colour: the conversion against published values,
// and the nearest entry where the weighted RGB distance and the eye disagree.
#include <gtest/gtest.h>

#include "photo/colour/cielab.hpp"
#include "photo/remap/run_aware_remap.hpp"

namespace lumacoil::photo {
namespace {

TEST(Cielab, GivesThePublishedValuesOfSrgbColours) {
    struct Case {
        Rgb colour;
        Lab lab;
    };
    // sRGB, D65 white: the primaries' values, greys on either side of L*'s straight part near
    // black (below an L* of 8).
    for (const Case c : {Case{{255, 255, 255}, {100, 0, 0}}, Case{{0, 0, 0}, {0, 0, 0}},
                         Case{{255, 0, 0}, {53.24F, 80.09F, 67.20F}}, Case{{0, 0, 255}, {32.30F, 79.19F, -107.86F}},
                         Case{{130, 130, 130}, {54.37F, 0, 0}}, Case{{10, 10, 10}, {2.74F, 0, 0}}}) {
        const Lab lab = labOf(c.colour);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(lab[k], c.lab[k], 0.02) << int(c.colour.red) << "," << int(c.colour.green) << ","
                                                 << int(c.colour.blue) << " component " << k;
        }
    }
}

TEST(Cielab, TheNearestEntryOfAGreyIsAGreyWhereRgbPicksATint) {
    // A mid grey between a grey 9 levels darker and one tinted 8 levels to blue: the weighted RGB
    // distance weighs blue least and takes the tint; the eye sees the tint more than the step.
    const DacPalette palette{.colours = {{30, 30, 30}, {32, 32, 34}}};  // shown 121 grey, 130,130,138
    Frame frame = blankFrame(1, 1);
    frame.pixels[0] = {130, 130, 130};
    ASSERT_EQ(nearestColours(frame, palette).index, Indices{1}) << "the fixture no longer shows the difference";
    EXPECT_EQ(labNearestEntries(labOf(frame), palette), Indices{0});
}

}  // namespace
}  // namespace lumacoil::photo
