// A poor result's warning, as imgcom prints it and the page shows it: when a chosen file keeps
// at most 2 colours of its picture's area or an SSIM below 0.5, what the warning says, and
// which limit --explain names for it.
#include <gtest/gtest.h>

#include "photo/search/poor_result.hpp"

namespace lumacoil::photo {
namespace {

TEST(PoorResult, WarnsOfFewColoursOrALowSsim) {
    const struct {
        std::size_t colours;
        double ssim;
        std::optional<std::string> warning;
    } cases[] = {
        {1, 1.0, "one colour only, SSIM 1.0000"},
        {2, 0.9, "2 colours only, SSIM 0.9000"},
        {3, 0.5, std::nullopt},
        {3, 0.49994, "3 colours, SSIM 0.4999 (below 0.5)"},
        {200, 0.3, "200 colours, SSIM 0.3000 (below 0.5)"},
        {256, 0.99, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poorResultWarning({.pictureColours = c.colours, .ssim = c.ssim}), c.warning) << c.colours << " " << c.ssim;
    }
}

// A chosen file of one colour in the picture's area, bars of another around it.
SearchResult oneColourResult(double ssim) {
    SearchResult result;
    result.tried = {Candidate{.colours = 2, .quality = {.ssim = ssim}}};
    result.chosen = 0;
    result.indices.assign(320 * 200, 1);
    for (std::size_t x = 0; x < 320; ++x) result.indices[x] = 0;  // the top row: a bar
    return result;
}

TEST(PoorResult, CountsOnlyThePicturesAreaAndNamesTheLimit) {
    SearchGoal goal;
    goal.area = {0, 1, 320, 199};
    EXPECT_EQ(coloursIn(oneColourResult(1).indices, goal.area), 1u);
    EXPECT_EQ(coloursIn(oneColourResult(1).indices, PictureArea{}), 2u);

    const struct {
        std::optional<std::size_t> maxBytes;
        int maxColours;
        const char* why;
    } limits[] = {
        {2000, 256, "no file of more colours or SSIM fits in --max-bytes 2000"},
        {std::nullopt, 2, "--colours 2 allows no more"},
        {std::nullopt, 256, "the picture itself has no more colours"},
    };
    for (const auto& limit : limits) {
        goal.maxBytes = limit.maxBytes;
        goal.maxColours = limit.maxColours;
        const std::optional<PoorResult> poor = poorResultOf(goal, oneColourResult(1));
        ASSERT_TRUE(poor.has_value());
        EXPECT_EQ(poor->warning, "one colour only, SSIM 1.0000");
        EXPECT_EQ(poor->why, limit.why);
        EXPECT_EQ(explainWarningLine(*poor), std::string("  warning: one colour only, SSIM 1.0000: ") + limit.why + "\n");
    }
}

TEST(PoorResult, NothingChosenIsNoWarning) {
    SearchResult result = oneColourResult(1);
    result.chosen.reset();
    EXPECT_FALSE(poorResultOf(SearchGoal{}, result).has_value());
}

}  // namespace
}  // namespace lumacoil::photo
