// The search for a size alone, on results made up here instead of remaps: whatever the files
// do (sizes that do not fall steadily with the price, SSIM that wanders), a larger size never
// gets a less sharp choice, because everything tried at a size that fits it is tried at every
// larger one, across the tiers' thresholds too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "photo/output/viewer_program.hpp"
#include "photo/search/budget_plan.hpp"
#include "photo/search/search_plan.hpp"

namespace lumacoil::photo {
namespace {

// A number in [0, 1) from the try's colours and setting alone, the same whenever it is asked.
double jitter(const Try& t, std::uint64_t salt) {
    std::uint64_t h = std::uint64_t(t.colours) * std::uint64_t{0x9E3779B97F4A7C15} ^ salt;
    h ^= std::uint64_t(settingOf(t.remap) * 1000) * std::uint64_t{0xC2B2AE3D27D4EB4F};
    h ^= std::uint64_t(t.remap.index()) << 40;
    h ^= h >> 29;
    h *= std::uint64_t{0xBF58476D1CE4E5B9};
    h ^= h >> 32;
    return double(h % 10000) / 10000;
}

// A picture's files as a remap might make them: larger with more colours and a lower price,
// each a few per cent off that (so a higher price is now and then the larger file), and an
// SSIM that mostly follows the bytes but not always.
TryResult madeUp(const Try& t) {
    const double setting = settingOf(t.remap);
    const double size = 1300 + 70000 * (double(t.colours) / 256) / (1 + setting / 6) * (0.92 + 0.16 * jitter(t, 1));
    TryResult result;
    result.id = t.id;
    result.candidate.colours = t.colours;
    result.candidate.remap = t.remap;
    result.candidate.bytes = std::min(std::size_t(size), kUncompressedViewerSize);
    result.candidate.quality.ssim = 1 - 3000 / (3000 + size) + 0.02 * jitter(t, 2);
    return result;
}

struct Swept {
    std::vector<Candidate> tried;
    std::optional<Candidate> chosen;
};

Swept searchAt(std::size_t maxBytes, double dither) {
    SearchPlan plan(SearchGoal{.maxBytes = maxBytes, .dither = dither});
    for (std::vector<Try> tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
        std::vector<TryResult> done;
        for (const Try& t : tries) done.push_back(madeUp(t));
        plan.record(std::move(done));
    }
    const SearchResult result = plan.choose();
    Swept swept{.tried = result.tried, .chosen = std::nullopt};
    if (result.chosen) swept.chosen = result.tried[*result.chosen];
    return swept;
}

bool sameTry(const Candidate& a, const Candidate& b) { return a.colours == b.colours && a.remap == b.remap; }

TEST(BudgetPlan, ALargerSizeTriesAllThatFittedASmallerOneAndChoosesNoWorse) {
    const std::size_t third = kUncompressedViewerSize / 3;
    std::vector<std::size_t> budgets;
    for (std::size_t n = 1200; n <= kUncompressedViewerSize; n += 397) budgets.push_back(n);
    // Each tier's threshold and the bytes on either side of it.
    for (const std::size_t edge : {kUncompressedViewerSize / 16, third}) {
        for (const std::size_t n : {edge - 1, edge, edge + 1, edge + 2}) budgets.push_back(n);
    }
    budgets.push_back(kUncompressedViewerSize);
    std::sort(budgets.begin(), budgets.end());
    for (const double dither : {0.0, 0.5}) {
        SCOPED_TRACE(dither);
        std::optional<Swept> smaller;
        std::size_t smallerBudget = 0;
        for (const std::size_t n : budgets) {
            SCOPED_TRACE(n);
            const Swept now = searchAt(n, dither);
            if (now.chosen) {
                EXPECT_LE(now.chosen->bytes, n);
            }
            if (smaller) {
                for (const Candidate& c : smaller->tried) {
                    if (c.bytes > smallerBudget) continue;
                    EXPECT_TRUE(std::any_of(now.tried.begin(), now.tried.end(), [&](const Candidate& d) { return sameTry(c, d); }))
                        << c.colours << " colours at " << settingOf(c.remap) << ", tried at " << smallerBudget;
                }
                if (smaller->chosen) {
                    ASSERT_TRUE(now.chosen.has_value());
                    EXPECT_GE(now.chosen->quality.ssim, smaller->chosen->quality.ssim);
                }
            }
            smaller = now;
            smallerBudget = n;
        }
        // The budget is used: at the largest size, a file near it (the made-up files reach it).
        ASSERT_TRUE(smaller && smaller->chosen);
        EXPECT_GT(smaller->chosen->bytes, kUncompressedViewerSize * 8 / 10);
    }
}

}  // namespace
}  // namespace lumacoil::photo
