// The DAC palette: 6-bit levels, merged entries, and entry 0.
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

TEST(DacPalette, RoundsToTheNearestLevelAndMergesWhatBecomesTheSame) {
    EXPECT_EQ(nearestDacLevel(0), 0);
    EXPECT_EQ(nearestDacLevel(255), 63);
    EXPECT_EQ(nearestDacLevel(3), 1);  // 4 is nearer than 0: rounded, not truncated
    EXPECT_EQ(nearestDacLevel(130), 32);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int v = 0; v < 256; ++v) {
        const int shown = widenDacValue(nearestDacLevel(static_cast<std::uint8_t>(v)));
        // The 63 steps across 0 to 255 are about 4 apart, so the nearest is at most 2 away.
        // Truncating would break this: 3 would fall to 0, an error of 3.
        EXPECT_LE(std::abs(shown - v), 2) << v;
    }
    // 200 and 201 land on the same level, so three proposed colours leave two entries.
    const DacPalette merged = dacPaletteOf({{200, 200, 200}, {201, 201, 201}, {10, 10, 10}}, false, {});
    EXPECT_EQ(merged.colours.size(), 2u);
}

TEST(DacPalette, EntryZeroIsTheBackgroundWithBarsAndTheDarkestWithout) {
    const std::vector<Rgb> proposed{{200, 0, 0}, {255, 255, 255}, {20, 20, 20}, {0, 0, 250}};
    // Darkest means by weighted brightness: grey 20 scores 20,000 and blue 250 scores 114 x 250 =
    // 28,500, though the blue has no red or green at all. White is passed as the background and is
    // ignored without bars.
    EXPECT_EQ(dacPaletteOf(proposed, false, {255, 255, 255}).shown(0), (Rgb{20, 20, 20}));
    // The background is not among the proposed colours, and entry 0 becomes the closest of them,
    // white, rather than a new entry near 250.
    EXPECT_EQ(dacPaletteOf(proposed, true, {250, 250, 250}).shown(0), (Rgb{255, 255, 255}));
    const DacPalette fromFrame = proposePalette(gradientFrame(), 16, false, {});
    // At most 16, not exactly 16, since colours that round to the same levels merge.
    EXPECT_LE(fromFrame.colours.size(), 16u);
    for (std::size_t i = 1; i < fromFrame.colours.size(); ++i) {
        const auto& c = fromFrame.colours[i];
        const auto& zero = fromFrame.colours[0];
        // The weights are brightness shares in thousandths, which keeps the comparison in whole
        // numbers; equal brightness is allowed.
        EXPECT_LE(299 * zero.red + 587 * zero.green + 114 * zero.blue, 299 * c.red + 587 * c.green + 114 * c.blue);
    }
}

}  // namespace
}  // namespace lumacoil::photo
