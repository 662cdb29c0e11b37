// The format's best is at least as sharp as what a general-purpose quantizer makes of the same
// frame: on flat art where imgcom's own plain remap falls short, the quantizer's picture is the
// one chosen, and the choice is the sharpest of all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <variant>

#include "photo/palette/quantizer_remap.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/search/best_candidates.hpp"
#include "photo/search/setting_search.hpp"

namespace lumacoil::photo {
namespace {

// A wallpaper of flat art: a diagonal ramp of blues with a long flat shadow across it, more
// shades than 256 colours hold, where libimagequant's palette beats imgcom's own plain remap.
Frame shadowedWallpaper() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const int x = int(p % kScreenWidth), y = int(p / kScreenWidth), t = x + 2 * y;
        const bool shadow = std::abs(x - y - 60) < 12 && x > 150;
        const int red = 110 - t / 9, green = 205 - t / 12, blue = 235 - t / 20;
        const auto shade = [shadow](int v) { return std::uint8_t(shadow ? v * 3 / 4 : v); };
        frame.pixels[p] = {shade(red), shade(green), shade(blue)};
    }
    return frame;
}

bool isPlainRemap(const Candidate& c) {
    const auto* cheapest = std::get_if<CheapestRemap>(&c.remap);
    return cheapest != nullptr && cheapest->bytePrice == 0 && c.colours == 256;
}

TEST(BestCandidates, TheBestIsAtLeastAsSharpAsTheQuantizersPicture) {
    const Frame frame = shadowedWallpaper();
    const SearchResult best = searchSettings(frame, SearchGoal{.minSsim = 1.0});
    ASSERT_TRUE(best.chosen.has_value());
    const Candidate& chosen = best.tried[*best.chosen];
    EXPECT_TRUE(std::holds_alternative<QuantizerRemap>(chosen.remap));
    const auto plain = std::find_if(best.tried.begin(), best.tried.end(), isPlainRemap);
    ASSERT_NE(plain, best.tried.end());
    EXPECT_GT(chosen.quality.ssim, plain->quality.ssim);
    for (const Candidate& c : best.tried) EXPECT_LE(c.quality.ssim, chosen.quality.ssim);
    // Each of the quantizer's pictures made on its own, as that tool would make it, is no
    // sharper than the choice, and the file holds the chosen picture.
    for (const RemapMethod& method : bestCandidates(256)) {
        const auto* quantizer = std::get_if<QuantizerRemap>(&method);
        if (quantizer == nullptr) continue;
        const QuantizedFrame made = quantizerRemap(frame, *quantizer);
        EXPECT_LE(measureQuality(frame, shownFrame(made.palette, made.indices)).ssim, chosen.quality.ssim);
    }
    EXPECT_EQ(measureQuality(frame, shownFrame(best.palette, best.indices)).ssim, chosen.quality.ssim);
}

// Where imgcom's own remaps reach the SSIM asked for, the quantizer's pictures, which seek no
// runs, are not tried.
TEST(BestCandidates, AReachableSsimTakesNoQuantizerPicture) {
    const SearchResult reached = searchSettings(shadowedWallpaper(), SearchGoal{.minSsim = 0.95});
    ASSERT_TRUE(reached.goalMet);
    EXPECT_TRUE(std::none_of(reached.tried.begin(), reached.tried.end(), [](const Candidate& c) {
        return std::holds_alternative<QuantizerRemap>(c.remap);
    }));
}

}  // namespace
}  // namespace lumacoil::photo
