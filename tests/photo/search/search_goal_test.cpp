// The goal's choice among candidates given by hand: the smallest that reaches the goal, the
// sharpest of those within a hair of its size, the sharpest when none reaches it, the size
// asked for, and what a relative goal aims at.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "photo/search/search_goal.hpp"

namespace lumacoil::photo {
namespace {

Candidate candidate(std::size_t bytes, double ssim, double banding = 0) {
    return Candidate{.colours = 64, .paletteSize = 64, .remap = CheapestRemap{}, .bytes = bytes, .compressed = true,
                     .quality = {.ssim = ssim, .psnr = 30, .banding = banding}};
}

struct ChoiceCase {
    std::string what;
    SearchGoal goal;
    std::vector<Candidate> candidates;
    std::optional<std::size_t> chosen;
    bool goalMet;
};

TEST(SearchGoal, ChoosesAsTheGoalSays) {
    const SearchGoal atLeast{.minSsim = 0.9};
    const ChoiceCase cases[] = {
        {"the smallest that reaches the SSIM", atLeast,
         {candidate(3000, 0.99), candidate(1000, 0.92), candidate(800, 0.85)}, 1, true},
        // 1,010 bytes is within 1 % of 1,000 and sharper; 1,011 is sharper still, but beyond.
        {"the sharpest within 1 % of the smallest", atLeast,
         {candidate(1000, 0.92), candidate(1010, 0.95), candidate(1011, 0.99)}, 1, true},
        {"none reaches the SSIM: the sharpest, the goal not met", atLeast,
         {candidate(1000, 0.8), candidate(2000, 0.85)}, 1, false},
        {"a banding index past the goal's does not reach it",
         SearchGoal{.qualityLoss = 0.01},
         {candidate(1000, 0.99, 3.0), candidate(1500, 0.985, 1.0)}, 1, true},
        {"only a size: the sharpest that fits", SearchGoal{.maxBytes = 1500},
         {candidate(1000, 0.9), candidate(1400, 0.93), candidate(1600, 0.99)}, 1, true},
        {"nothing fits the size: no choice", SearchGoal{.maxBytes = 500},
         {candidate(1000, 0.9), candidate(1400, 0.93)}, std::nullopt, false},
        {"a size and an SSIM: the smallest of those that fit and reach it",
         SearchGoal{.maxBytes = 1500, .minSsim = 0.9},
         {candidate(1000, 0.88), candidate(1200, 0.91), candidate(1400, 0.97), candidate(1600, 0.99)}, 1, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The relative goal's best: an SSIM of 0.99 and no banding, so it aims at 0.98 and 2.5.
        const Aim aim = aimOf(c.goal, PictureQuality{.ssim = 0.99, .psnr = 40, .banding = 0});
        const Choice choice = chooseCandidate(c.goal, aim, c.candidates);
        EXPECT_EQ(choice.chosen, c.chosen);
        EXPECT_EQ(choice.goalMet, c.goalMet);
    }
}

TEST(SearchGoal, AimsBelowTheBestAndReportsWhatItAskedFor) {
    const PictureQuality best{.ssim = 0.98, .psnr = 40, .banding = 2.6};
    const Aim relative = aimOf(SearchGoal{}, best);
    EXPECT_TRUE(relative.qualityAsked);
    EXPECT_DOUBLE_EQ(relative.minSsim, 0.98 - kDefaultQualityLoss);
    EXPECT_DOUBLE_EQ(relative.maxBanding, 2.6 + kBandingMargin);  // past kVisibleBanding already
    EXPECT_DOUBLE_EQ(aimOf(SearchGoal{}, PictureQuality{.ssim = 0.98}).maxBanding, kVisibleBanding);
    // Until the best is known, and with only a size, nothing is asked for.
    EXPECT_FALSE(aimOf(SearchGoal{}, std::nullopt).qualityAsked);
    EXPECT_FALSE(aimOf(SearchGoal{.maxBytes = 2000}, best).qualityAsked);

    const std::vector<Candidate> candidates{candidate(1000, 0.99)};
    const Choice asked = chooseCandidate(SearchGoal{}, relative, candidates);
    EXPECT_EQ(asked.minSsim, relative.minSsim);
    EXPECT_EQ(asked.maxBanding, relative.maxBanding);
    const Choice absolute = chooseCandidate(SearchGoal{.minSsim = 0.9}, aimOf(SearchGoal{.minSsim = 0.9}, best), candidates);
    EXPECT_EQ(absolute.minSsim, 0.9);
    EXPECT_FALSE(absolute.maxBanding.has_value());
}

}  // namespace
}  // namespace lumacoil::photo
