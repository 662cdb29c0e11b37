// A try and its result cross between modules as records: what comes back is the try given
// out and the result made, every remap method with all its settings, and a damaged record is
// refused rather than run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "photo/search/try_records.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

TEST(TryRecords, EveryRemapMethodCrossesWithAllItsSettings) {
    const std::vector<RemapMethod> methods = {
        CheapestRemap{.bytePrice = 37.5},
        GreedyRemap{.tolerance = 2.25, .dither = 0.5},
        SsimAwareRemap{.bytePrice = 12, .rounds = 3, .colourGuard = 0.75, .colourFirst = true, .leadPrice = 8.5},
        SsimAwareRemap{.bytePrice = 12, .rounds = 2, .colourGuard = 0.5, .colourFirst = false, .leadPrice = std::nullopt},
        QuantizerRemap{.colours = 64, .dither = 1, .levels = DacLevels::Cut},
        QuantizerRemap{.colours = 64, .dither = 0, .levels = DacLevels::Nearest},
    };
    for (const RemapMethod& method : methods) {
        const Try given{.id = 7, .colours = 64, .remap = method, .hasBars = true, .background = {1, 2, 3},
                        .area = {10, 0, 300, 200},
                        .blocks = BlockGrid{.left = 10, .top = 0, .width = 2, .height = 2, .across = 150, .down = 100}};
        const std::optional<Try> back = tryOfRecord(tryRecordOf(given));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->id, given.id);
        EXPECT_EQ(back->colours, given.colours);
        EXPECT_EQ(back->remap, given.remap);
        EXPECT_TRUE(back->hasBars);
        EXPECT_EQ(back->background, given.background);
        EXPECT_EQ(back->area.left, given.area.left);
        EXPECT_EQ(back->area.width, given.area.width);
        EXPECT_EQ(back->blocks, given.blocks);
    }
}

TEST(TryRecords, ATryRecordOutOfRangeIsRefused) {
    const Try given{.id = 1, .colours = 16, .remap = CheapestRemap{}, .area = {0, 0, 320, 200}};
    std::vector<std::uint8_t> bytes = tryRecordOf(given);
    EXPECT_FALSE(tryOfRecord(std::span(bytes).first(bytes.size() - 1)).has_value());
    TryRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    for (const auto& damage : std::vector<void (*)(TryRecord&)>{
             [](TryRecord& r) { r.colours = 1; }, [](TryRecord& r) { r.colours = 257; },
             [](TryRecord& r) { r.method = 4; }, [](TryRecord& r) { r.rounds = 17; },
             [](TryRecord& r) { r.dacLevels = 2; }, [](TryRecord& r) { r.dither = 1.5; },
             [](TryRecord& r) { r.area[0] = 1; }, [](TryRecord& r) { r.area[3] = 201; },
             [](TryRecord& r) { r.hasBlocks = 1, r.blocks[2] = 0, r.blocks[3] = 1; },
             [](TryRecord& r) { r.hasBlocks = 1, r.blocks[2] = 3, r.blocks[3] = 1, r.blocks[4] = 107; }}) {
        TryRecord damaged = record;
        damage(damaged);
        std::memcpy(bytes.data(), &damaged, sizeof damaged);
        EXPECT_FALSE(tryOfRecord(bytes).has_value());
    }
}

// With bars a try's palette holds the background besides the search's count of colours: the
// record carries the palette as it is.
TEST(TryRecords, AResultCrossesWithItsWholePalette) {
    const Frame frame = gradientFrame();
    PaletteStore palettes(frame);
    for (const bool bars : {false, true}) {
        const Try attempt{.id = 3, .colours = 2, .remap = CheapestRemap{.bytePrice = 350}, .hasBars = bars,
                          .background = {0, 0, 0}, .area = wholeFrame(frame)};
        const TryResult made = runTry(frame, attempt, palettes);
        EXPECT_EQ(made.palette.colours.size(), made.candidate.paletteSize + (bars ? 1 : 0));  // the case that matters
        std::vector<std::uint8_t> bytes = resultRecordOf(made);
        const std::optional<TryResult> back = resultOfRecord(bytes);
        ASSERT_TRUE(back.has_value()) << "bars " << bars;
        EXPECT_EQ(back->id, made.id);
        EXPECT_EQ(back->candidate.paletteSize, made.candidate.paletteSize);
        EXPECT_EQ(back->candidate.bytes, made.candidate.bytes);
        EXPECT_EQ(back->candidate.quality.ssim, made.candidate.quality.ssim);
        // The choice of dither goes by the visible artefacts: they cross too.
        EXPECT_EQ(back->candidate.quality.seen.banding, made.candidate.quality.seen.banding);
        EXPECT_EQ(back->candidate.quality.seen.noise, made.candidate.quality.seen.noise);
        EXPECT_EQ(back->palette.colours, made.palette.colours);
        EXPECT_EQ(back->indices, made.indices);
        bytes.pop_back();
        EXPECT_FALSE(resultOfRecord(bytes).has_value());
    }
}

}  // namespace
}  // namespace lumacoil::photo
