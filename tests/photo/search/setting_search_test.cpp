// The whole search on frames made here: each goal met, the default against the best, and
// the tries run anywhere in any order.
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

TEST(SettingSearch, MeetsTheGoalItIsGiven) {
    const Frame frame = gradientFrame();
    SearchGoal small;
    small.maxColours = 32;
    small.maxBytes = 12000;
    const SearchResult fitted = searchSettings(frame, small);
    ASSERT_TRUE(fitted.chosen.has_value());
    EXPECT_LE(fitted.tried[*fitted.chosen].bytes, 12000u);
    EXPECT_EQ(viewerSize(fitted.indices), fitted.tried[*fitted.chosen].bytes);
    for (const auto& c : fitted.tried) {
        if (c.bytes <= 12000) {
            EXPECT_LE(c.quality.ssim, fitted.tried[*fitted.chosen].quality.ssim);
        }
    }

    SearchGoal sharp;
    sharp.maxColours = 32;
    sharp.minSsim = 0.9;
    const SearchResult reached = searchSettings(frame, sharp);
    ASSERT_TRUE(reached.chosen.has_value());
    EXPECT_TRUE(reached.goalMet);
    EXPECT_GE(reached.tried[*reached.chosen].quality.ssim, 0.9);
    for (const auto& c : reached.tried) {
        // The smallest that reaches it, or one at most 1 % larger and sharper.
        if (c.quality.ssim >= 0.9) {
            EXPECT_GE(c.bytes * 101, reached.tried[*reached.chosen].bytes * 100);
        }
    }

    // Nothing fits: every setting of the grid and of the fallback is tried (a few colours are
    // enough to show it; the fallback goes down to 2 whatever the most).
    SearchGoal impossible;
    impossible.maxColours = 8;
    impossible.maxBytes = 100;
    EXPECT_FALSE(searchSettings(frame, impossible).chosen.has_value());
}


// own), and once with the default's every count.
TEST(SettingSearch, TheDefaultIsTheSmallestFileThatLooksAsGoodAsThePicturesBest) {
    const std::pair<Frame, SearchGoal> cases[] = {
        {linearRamp(), SearchGoal{.maxColours = 64}},
        {radialGradient(), SearchGoal{.maxColours = 64}},
        {texturedFrame(), SearchGoal{.maxColours = 64}},
        {linearRamp(), SearchGoal{}},
    };
    for (const auto& [frame, goal] : cases) {
        const SearchResult result = searchSettings(frame, goal);
        ASSERT_TRUE(result.chosen.has_value());
        ASSERT_TRUE(result.best.has_value());
        const Candidate& chosen = result.tried[*result.chosen];
        if (!result.goalMet) {
            // Too few colours to come near the best: the sharpest of what was tried.
            EXPECT_LT(goal.maxColours, 256);
            for (const Candidate& c : result.tried) EXPECT_LE(c.quality.ssim, chosen.quality.ssim);
            continue;
        }
        // The best, the 256-colour remap at price 0, is a candidate when 256 colours are allowed.
        EXPECT_EQ(std::any_of(result.tried.begin(), result.tried.end(),
                              [&](const Candidate& c) { return c.colours == 256 && c.quality.ssim == result.best->ssim; }),
                  goal.maxColours == 256);
        EXPECT_TRUE(std::all_of(result.tried.begin(), result.tried.end(),
                                [&](const Candidate& c) { return c.colours <= goal.maxColours; }));
        const double minSsim = result.best->ssim - kDefaultQualityLoss;
        const double maxBanding = std::max(kVisibleBanding, result.best->banding + kBandingMargin);
        EXPECT_GE(chosen.quality.ssim, minSsim);
        EXPECT_LE(chosen.quality.banding, maxBanding);
        EXPECT_EQ(viewerSize(result.indices), chosen.bytes);
        for (const Candidate& c : result.tried) {
            if (c.quality.ssim >= minSsim && c.quality.banding <= maxBanding) {
                EXPECT_GE(c.bytes * 101, chosen.bytes * 100);
            }
        }
    }
}

// The best the relative goal measures against is what the docs say it is: the plain remap to
// 256 colours, the first file --colours 256 --min-ssim 1 tries, whose choice is at least as sharp
// (it may be the general quantizer's picture, photo/search/best_candidates.hpp).
TEST(SettingSearch, TheBestIsWhatTheSharpestGoalStartsFrom) {
    for (const Frame& frame : {texturedFrame(), radialGradient()}) {
        const SearchResult relative = searchSettings(frame, SearchGoal{});
        const SearchResult sharpest = searchSettings(frame, SearchGoal{.minSsim = 1.0});
        ASSERT_TRUE(relative.best.has_value());
        ASSERT_TRUE(sharpest.chosen.has_value());
        EXPECT_EQ(sharpest.tried.front().quality.ssim, relative.best->ssim);
        EXPECT_GE(sharpest.tried[*sharpest.chosen].quality.ssim, relative.best->ssim);
    }
}

// A pastel 2-D gradient, whose plain files fall into cells, and a flat poster of three
// rectangles, which a dither would only speckle.
Frame pastelGradient() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const int x = int(p % 320), y = int(p / 320);
        frame.pixels[p] = {std::uint8_t(120 + 110 * x / 319), std::uint8_t(150 + 50 * y / 199),
                           std::uint8_t(230 - 60 * x / 319 + 10 * y / 199)};
    }
    return frame;
}

Frame flatPoster() {
    Frame frame;
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const std::size_t x = p % 320, y = p / 320;
        const bool red = x >= 150 && y >= 100, yellow = x >= 50 && x < 200 && y >= 40 && y < 120;
        frame.pixels[p] = red ? Rgb{200, 30, 50} : yellow ? Rgb{220, 200, 40} : Rgb{30, 60, 140};
    }
    return frame;
}

// Without --dither the default dithers where the plain file shows bands, and its bands are
// then below what shows; a flat picture stays plain, searched without dither alone.
TEST(SettingSearch, TheDefaultDithersWhereThePlainFileBandsAndNowhereElse) {
    struct Case {
        const char* name;
        Frame frame;
        bool dithers;
    };
    const Case cases[] = {{"pastel gradient", pastelGradient(), true}, {"flat poster", flatPoster(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchResult result = searchSettings(c.frame, SearchGoal{.chooseDither = true});
        ASSERT_TRUE(result.chosen.has_value());
        ASSERT_FALSE(result.ditherTrials.empty());
        const DitherTrial& plain = result.ditherTrials.front();
        ASSERT_TRUE(plain.chosen.has_value());
        const Candidate& chosen = result.tried[*result.chosen];
        const auto* greedy = std::get_if<GreedyRemap>(&chosen.remap);
        EXPECT_EQ(greedy != nullptr && greedy->dither > 0, c.dithers);
        EXPECT_LE(chosen.quality.seen.banding, kVisibleArtefacts);
        if (c.dithers) {
            EXPECT_GT(result.tried[*plain.chosen].quality.seen.banding, kVisibleArtefacts);
            EXPECT_GE(chosen.quality.ssim, result.best->ssim - kDitherSsimLoss);
        } else {
            EXPECT_EQ(result.ditherTrials.size(), 1u);
            EXPECT_EQ(result.chosen, plain.chosen);
        }
        EXPECT_EQ(viewerSize(result.indices), chosen.bytes);
    }
}

TEST(SettingSearch, ATinyByteLimitGivesAFileOfAFewColours) {
    const SearchResult result = searchSettings(texturedFrame(), SearchGoal{.maxColours = 32, .maxBytes = 2000});
    ASSERT_TRUE(result.chosen.has_value());
    const Candidate& chosen = result.tried[*result.chosen];
    EXPECT_LE(chosen.bytes, 2000u);
    EXPECT_EQ(viewerSize(result.indices), chosen.bytes);
    EXPECT_LE(chosen.colours, 4);
}

// What a browser page does with its workers: the plan's tries run one at a time, each round in
// reverse order, with a palette store of their own, give the choice imgcom's threads give.
TEST(SettingSearch, TheTriesRunAnywhereInAnyOrderGiveTheSameChoice) {
    const Frame frame = gradientFrame();
    for (const SearchGoal& goal : {SearchGoal{.maxColours = 32, .minSsim = 0.9}, SearchGoal{.maxColours = 8, .maxBytes = 1500}}) {
        SearchPlan plan(goal);
        PaletteStore palettes(frame);
        std::size_t rounds = 0;
        for (std::vector<Try> tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
            std::vector<TryResult> done;
            for (auto t = tries.rbegin(); t != tries.rend(); ++t) done.push_back(runTry(frame, *t, palettes));
            plan.record(std::move(done));
            ++rounds;
        }
        EXPECT_GT(rounds, 1u);
        const SearchResult byHand = plan.choose();
        const SearchResult threaded = searchSettings(frame, goal, 4);
        ASSERT_TRUE(byHand.chosen.has_value());
        EXPECT_EQ(byHand.chosen, threaded.chosen);
        EXPECT_EQ(byHand.tried.size(), threaded.tried.size());
        EXPECT_EQ(byHand.indices, threaded.indices);
        EXPECT_EQ(byHand.palette.colours, threaded.palette.colours);
    }
}

}  // namespace
}  // namespace lumacoil::photo
