// A try and the store its palettes come from: each colour count's palette is made once, and a
// try's bytes and quality are those of the viewer it makes.
#include <gtest/gtest.h>

#include "photo/output/viewer_program.hpp"
#include "photo/search/search_tries.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

TEST(SearchTries, ATryMeasuresTheViewerItMakesFromThePaletteItsCountShares) {
    const Frame frame = gradientFrame();
    PaletteStore palettes(frame);
    EXPECT_FALSE(palettes.holds(32));
    const Try plain{.id = 1, .colours = 32, .remap = CheapestRemap{}, .area = wholeFrame(frame)};
    const Try priced{.id = 2, .colours = 32, .remap = CheapestRemap{.bytePrice = 40}, .area = wholeFrame(frame)};
    const TryResult first = runTry(frame, plain, palettes);
    EXPECT_TRUE(palettes.holds(32));
    const PaletteStore::Entry& entry = palettes.forTry(priced);
    EXPECT_EQ(&entry, &palettes.forTry(plain));  // made once, for both
    const TryResult second = runTry(frame, priced, palettes);
    EXPECT_EQ(first.id, 1u);
    EXPECT_EQ(second.id, 2u);
    for (const TryResult* done : {&first, &second}) {
        EXPECT_EQ(done->candidate.bytes, viewerSize(done->indices));
        EXPECT_EQ(done->candidate.paletteSize, entry.palette.colours.size());
        EXPECT_EQ(done->palette.colours, entry.palette.colours);
        const PictureQuality measured = measureQuality(frame, shownFrame(done->palette, done->indices));
        EXPECT_DOUBLE_EQ(done->candidate.quality.ssim, measured.ssim);
    }
    EXPECT_EQ(first.indices, entry.nearest.index);  // the plain remap is the nearest colours
    EXPECT_LT(second.candidate.bytes, first.candidate.bytes);
}

}  // namespace
}  // namespace lumacoil::photo
