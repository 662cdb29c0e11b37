// Placement: where the picture goes on the screen, for each fit and aspect.
#include <gtest/gtest.h>
#include <vips/vips8>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <set>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/frame/framing.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/colour/colour_weights.hpp"
#include "photo/remap/least_cost_path.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/frame/scaling.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/output/viewer_program.hpp"
#include "tests/photo/picture_fixtures.hpp"
#include "tests/photo/stream_bytes.hpp"
#include "tests/support/programs.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

struct PlacementCase {
    int width, height;
    Fit fit;
    Aspect aspect;
    Placement expected;
};

TEST(Placement, FitsContainsCoversAndStretchesForTheScreensPixelShape) {
    const PlacementCase cases[] = {
        // A square photo on a 4:3 display: 240 screen pixels across show as wide as 200 down.
        {512, 512, Fit::Contain, Aspect::Vga, {240, 200, 40, 0}},
        {512, 512, Fit::Contain, Aspect::Square, {200, 200, 60, 0}},
        {512, 512, Fit::Cover, Aspect::Vga, {320, 267, 0, -33}},
        {512, 512, Fit::Stretch, Aspect::Vga, {320, 200, 0, 0}},
        // 4:3 fills the screen exactly with VGA pixels; 16:10 does with square ones.
        {640, 480, Fit::Contain, Aspect::Vga, {320, 200, 0, 0}},
        {1600, 1000, Fit::Contain, Aspect::Square, {320, 200, 0, 0}},
        {1, 1, Fit::Contain, Aspect::Vga, {240, 200, 40, 0}},
        {10000, 1, Fit::Contain, Aspect::Vga, {320, 1, 0, 99}},
        // A sliver covering the screen: its long side held to a million pixels.
        {1, 9'000'000, Fit::Cover, Aspect::Vga, {320, 1'000'000, 0, -499'900}},
        {9'000'000, 1, Fit::Cover, Aspect::Square, {1'000'000, 200, -499'840, 0}},
    };
    for (const PlacementCase& c : cases) {
        const Placement got = placePicture(c.width, c.height, c.fit, c.aspect);
        EXPECT_EQ(got.scaledWidth, c.expected.scaledWidth) << c.width << "x" << c.height;
        EXPECT_EQ(got.scaledHeight, c.expected.scaledHeight) << c.width << "x" << c.height;
        EXPECT_EQ(got.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(got.top, c.expected.top) << c.width << "x" << c.height;
    }
}

// The width and height, in screen pixels, of the dark disc in a frame.

}  // namespace
}  // namespace lumacoil::photo
