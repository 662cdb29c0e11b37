// One round's tries on threads: the results of any number of threads are those of one, in the
// tries' order, and a try that fails fails the round once every thread has stopped.
#include <gtest/gtest.h>

#include <vector>

#include "photo/search/search_plan.hpp"
#include "photo/search/search_threads.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

TEST(SearchThreads, AnyNumberOfThreadsGivesTheResultsOfOne) {
    const Frame frame = gradientFrame();
    SearchPlan plan(SearchGoal{.maxColours = 32, .minSsim = 0.9});
    const std::vector<Try> tries = plan.nextTries();
    ASSERT_GT(tries.size(), 2u);
    PaletteStore alone(frame);
    const std::vector<TryResult> one = runRound(frame, tries, alone, 1);
    for (const unsigned threads : {2u, 16u}) {
        PaletteStore shared(frame);
        const std::vector<TryResult> many = runRound(frame, tries, shared, threads);
        ASSERT_EQ(many.size(), tries.size());
        for (std::size_t i = 0; i < tries.size(); ++i) {
            EXPECT_EQ(many[i].id, tries[i].id);
            EXPECT_EQ(many[i].candidate.bytes, one[i].candidate.bytes);
            EXPECT_EQ(many[i].candidate.quality.ssim, one[i].candidate.quality.ssim);
            EXPECT_EQ(many[i].indices, one[i].indices);
        }
    }
}

TEST(SearchThreads, AFailingTryFailsTheRound) {
    // A frame that says it is 0 x 0 but holds a pixel: libimagequant takes no such picture,
    // so every try's palette fails.
    const Frame empty{.width = 0, .height = 0, .pixels = std::vector<Rgb>(1)};
    SearchPlan plan(SearchGoal{.maxColours = 8, .minSsim = 0.9});
    const std::vector<Try> tries = plan.nextTries();
    ASSERT_GT(tries.size(), 1u);
    PaletteStore palettes(empty);
    EXPECT_THROW(static_cast<void>(runRound(empty, tries, palettes, 4)), QuantizerFailure);
}

}  // namespace
}  // namespace lumacoil::photo
