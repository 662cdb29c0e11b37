// The search's report as text: the line for a converted picture and the --explain table,
// byte for byte as imgcom prints them.
#include <gtest/gtest.h>

#include <string>

#include "photo/search/search_report.hpp"

namespace lumacoil::photo {
namespace {

// A finished search filled in by hand, so that the expected text depends on the formatting alone
// and not on any remap. The table test prints it whole, while the test of the report line takes
// from it only the sizes tried, to name the smallest.
SearchResult twoTries() {
    SearchResult result;
    result.tried = {
        Candidate{.colours = 256, .paletteSize = 253, .remap = CheapestRemap{}, .bytes = 57073, .compressed = true,
                  .quality = {.ssim = 0.97951, .psnr = 40.084, .banding = 0.12}},
        Candidate{.colours = 224, .paletteSize = 222, .remap = CheapestRemap{.bytePrice = 16.25}, .bytes = 48240,
                  .compressed = true, .quality = {.ssim = 0.97432, .psnr = 39.153, .banding = 0.61}},
    };
    // The best is a separate value and not an index, so the report can give one that is not among
    // the tries; here it equals the first.
    result.best = result.tried[0].quality;
    result.minSsim = 0.97451;
    result.maxBanding = 2.5;
    // An index into tried: it puts the star on the second row and picks the figures of the last
    // line.
    result.chosen = 1;
    result.goalMet = true;
    return result;
}

TEST(SearchReport, ExplainsEveryTryTheBestTheGoalAndTheChoice) {
    // The last line's difference comes from the unrounded values: 0.97951 - 0.97432 = 0.00519,
    // printed as 0.0052. The price 16.25 lies exactly halfway between two tenths and prints as
    // 16.2, the even one.
    EXPECT_EQ(explainTable(twoTries(), false),
              "  colours palette     price   bytes  variant    SSIM    PSNR banding\n"
              "      256     253       0.0   57073    compr  0.9795   40.08     0.1\n"
              "*     224     222      16.2   48240    compr  0.9743   39.15     0.6\n"
              "  best in the format: SSIM 0.9795, banding 0.1\n"
              "  goal: SSIM at least 0.9745, banding at most 2.5\n"
              "  chosen: SSIM 0.0052 below the best, banding 0.6\n");
    // With dither the setting is the tolerance; a size alone asks for no SSIM, knows no best
    // and says by what it chose.
    SearchResult sized;
    // With best and chosen left unset, the table has no line for either and no row is starred. The
    // true passed below switches the setting's heading from price to tolerance.
    sized.tried = {Candidate{.colours = 16, .paletteSize = 16, .remap = GreedyRemap{.tolerance = 2.5, .dither = 1},
                             .bytes = 64813, .compressed = false, .quality = {.ssim = 0.5, .psnr = 20, .banding = 12}}};
    // This limit alone brings the goal line that speaks of a size, in place of the one with an
    // SSIM and a banding.
    sized.sharpestWithin = 64813;
    EXPECT_EQ(explainTable(sized, true),
              "  colours palette tolerance   bytes  variant    SSIM    PSNR banding\n"
              "       16      16       2.5   64813    plain  0.5000   20.00    12.0\n"
              "  goal: the highest SSIM of the files of at most 64813 bytes (a larger size tries these and more)\n");
}

TEST(SearchReport, NamesThePictureItsProgramAndWhatWasChosen) {
    // The progress text carries its own trailing space, so it goes in front of the line as it is,
    // and an empty one leaves no gap.
    ConversionSummary summary{.progress = "[2/5] ", .picture = "cat.png", .program = "out/CAT.COM",
                              .sourceWidth = 451, .sourceHeight = 300, .frameWidth = 320, .frameHeight = 177,
                              .fit = "contain", .usedColours = 192, .compressed = true, .bytes = 45060,
                              .quality = {.ssim = 0.97491, .psnr = 38.756, .banding = 0.5}, .goalMet = true};
    EXPECT_EQ(reportLine(summary), "[2/5] cat.png -> out/CAT.COM: 451x300, frame 320x177 (contain), 192 colours, "
                                   "compressed, 45060 bytes, SSIM 0.9749, PSNR 38.76 dB\n");
    // The same summary with three fields changed: the prefix goes, the variant's word changes and
    // the note on the goal is added at the end, while the rest must stay as it was.
    summary.goalMet = false;
    summary.compressed = false;
    summary.progress.clear();
    EXPECT_EQ(reportLine(summary), "cat.png -> out/CAT.COM: 451x300, frame 320x177 (contain), 192 colours, "
                                   "uncompressed, 45060 bytes, SSIM 0.9749, PSNR 38.76 dB (SSIM goal not reached)\n");
    // The detail names the smallest try, 48240 of 57073 and 48240, beside the limit passed in.
    EXPECT_EQ(cannotFitDetail(twoTries(), 2000), "the smallest file tried has 48240 bytes, more than 2000");
}

// The page's sentence: the size with its thousands apart, the SSIM as a share and as itself.
TEST(SearchReport, SaysTheConversionInThePagesWords) {
    // Only the fields the sentence uses are set; the others keep their defaults.
    ConversionSummary summary;
    summary.program = "CAT.COM";
    summary.usedColours = 192;
    summary.bytes = 1045060;
    summary.quality.ssim = 0.97491;
    // One SSIM is rounded twice, each time from the full value: 0.97491 gives 97.5 as a share and
    // 0.9749 as itself.
    EXPECT_EQ(summarySentence(summary), "CAT.COM: 1,045,060 bytes, 192 colours, 97.5 % alike to the picture on the "
                                        "screen (SSIM 0.9749; 100 % is the same).");
    // The edges of the grouping: no comma up to 999, the first at 1000, and none in front when the
    // leading group is full, as in 100,000.
    for (const auto& [count, text] : std::vector<std::pair<std::size_t, std::string>>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {33698, "33,698"}, {100000, "100,000"}}) {
        EXPECT_EQ(withThousands(count), text);
    }
}

}  // namespace
}  // namespace lumacoil::photo
