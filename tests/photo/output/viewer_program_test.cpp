// The viewer program in memory: the smaller variant, and the screen it needs.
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

// Each noise frame is seeded with its colour count, so a failure repeats exactly. The counts cover
// the ends of what run coding can do: with 128 colours there are 128 unused byte values, one for
// each colour, while 256 leave none to mark a run.
TEST(ViewerProgram, IsNeverLargerThanTheUncompressedVariant) {
    for (const std::size_t colours : {2u, 128u, 256u}) {
        std::mt19937 random(static_cast<std::uint32_t>(colours));
        Indices noise(kPixelCount);
        for (auto& index : noise) index = static_cast<std::uint8_t>(random() % colours);
        Palette palette{};
        // The all-zero palette is enough here: viewerSize takes only the indices, so a program's
        // length must not depend on its colours.
        const ViewerProgram program = viewerProgramOf(palette, noise);
        EXPECT_LE(program.bytes.size(), kUncompressedViewerSize) << colours;
        // The predicted size must equal the built one byte for byte, because the setting search
        // reports its tries by viewerSize.
        EXPECT_EQ(program.bytes.size(), viewerSize(noise)) << colours;
    }
    const ViewerProgram flat = viewerProgramOf(Palette{}, Indices(kPixelCount, 5));
    EXPECT_TRUE(flat.compressed);
    // One colour over the whole screen is pinned to the byte, so a change in the length of the
    // viewer's code or its stream shows here.
    EXPECT_EQ(flat.bytes.size(), 1364u);
}

// Asking for a size reports failure by value, while building a file throws. The counts one below
// and one above the screen make sure the check is for equality, not just for too few or too many.
TEST(ViewerProgram, RefusesAFrameThatIsNotTheScreen) {
    // A frame of any size can be remapped and scored, but only the screen's makes a file.
    for (const std::size_t count : {std::size_t{0}, std::size_t{6}, kPixelCount - 1, kPixelCount + 1}) {
        const Indices indices(count, 1);
        // The largest size_t loses every smaller-than comparison, so a frame that cannot be
        // compressed is never taken for the smaller choice.
        EXPECT_EQ(compressedViewerSize(indices), std::numeric_limits<std::size_t>::max()) << count;
        EXPECT_THROW((void)viewerProgramOf(Palette{}, indices), std::invalid_argument) << count;
        EXPECT_THROW((void)rawImageOf(Palette{}, indices), std::invalid_argument) << count;
        EXPECT_THROW((void)dibcomBmpOf(Palette{}, indices), std::invalid_argument) << count;
    }
}

}  // namespace
}  // namespace lumacoil::photo
