// The dither probe: its tries, its prediction from their results, and whether a strength's
// search could change the default's choice, on candidates given by hand.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "photo/search/dither_probe.hpp"

namespace lumacoil::photo {
namespace {

Candidate candidate(std::size_t bytes, double ssim, double bands, double speckle, double dither = 0) {
    return Candidate{.colours = 160, .paletteSize = 160, .remap = GreedyRemap{.dither = dither}, .bytes = bytes,
                     .compressed = true,
                     .quality = {.ssim = ssim, .psnr = 36, .banding = 0.3, .seen = {.banding = bands, .noise = speckle}}};
}

TEST(DitherProbe, TriesTheStrengthsBestThenTheChoicesCountAndTheNextLarger) {
    const SearchGoal goal{.dither = 0.25, .chooseDither = true, .hasBars = true, .background = {1, 2, 3}};
    std::size_t nextId = 40;
    const DitherProbe probe = probeTries(goal, candidate(40000, 0.975, 2, 1), nextId);
    ASSERT_FALSE(probe.tries.empty());
    EXPECT_EQ(probe.tries.front().colours, 256);
    EXPECT_EQ(std::get<GreedyRemap>(probe.tries.front().remap), (GreedyRemap{.tolerance = 0, .dither = 0.25}));
    std::vector<int> counts;
    for (const Try& attempt : probe.tries) {
        EXPECT_EQ(attempt.id, std::size_t(40) + std::size_t(&attempt - probe.tries.data()));
        EXPECT_TRUE(attempt.hasBars);
        EXPECT_EQ(std::get<GreedyRemap>(attempt.remap).dither, 0.25);
        counts.push_back(attempt.colours);
    }
    EXPECT_EQ(nextId, 40 + probe.tries.size());
    EXPECT_NE(std::find(counts.begin(), counts.end(), 160), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), 192), counts.end());
}

TEST(DitherProbe, PredictsTheGoalsChoiceAmongItsTries) {
    const SearchGoal goal{.dither = 0.5, .chooseDither = true};
    std::size_t nextId = 0;
    DitherProbe probe = probeTries(goal, candidate(40000, 0.975, 2, 1), nextId);
    // The best at 0.980 asks for 0.975: the smallest that reaches it is the third, and the
    // fourth is past it, so the search would refine between them: a sixth of the way.
    const std::vector<Candidate> made{candidate(58000, 0.980, 0.5, 1), candidate(50000, 0.978, 0.8, 1.1),
                                      candidate(46000, 0.976, 1.1, 1.1), candidate(42000, 0.970, 1.5, 1.2)};
    std::vector<TryResult> results;
    for (std::size_t k = made.size(); k-- > 0;) results.push_back({.id = probe.tries[k].id, .candidate = made[k], .palette = {}, .indices = {}});
    results.push_back({.id = 999, .candidate = candidate(100, 0.99, 0, 0), .palette = {}, .indices = {}});  // not the probe's
    recordProbe(probe, goal, results);
    ASSERT_TRUE(probe.predicted.has_value());
    EXPECT_EQ(probe.predicted->bytes, 45333u);
    EXPECT_NEAR(probe.predicted->quality.seen.banding, 1.1 + (1.5 - 1.1) / 6, 1e-9);
    EXPECT_NEAR(probe.predicted->quality.ssim, 0.975, 1e-9);
}

TEST(DitherProbe, SearchesAStrengthOnlyWhereItCouldChangeTheChoice) {
    struct Case {
        std::string what;
        std::vector<Candidate> predictions;  // 0.25, then 0.5 if any
        std::vector<bool> couldChange;
    };
    // The plain choice: 40,000 bytes, 2.9 of artefacts (a photo's), SSIM within the goal.
    const Candidate plain = candidate(40000, 0.976, 2.0, 0.9);
    const Case cases[] = {
        {"a photo: a little cleaner and larger, within the margin", {candidate(45800, 0.9756, 1.5, 1.0)}, {false}},
        {"far cleaner: past the margin", {candidate(46000, 0.975, 0.3, 1.0)}, {true}},
        {"a little cleaner and smaller", {candidate(38000, 0.974, 1.8, 1.0)}, {true}},
        {"a little cleaner, larger only by the slack", {candidate(44000, 0.974, 1.8, 1.0)}, {true}},
        {"cleaner but far less sharp", {candidate(30000, 0.940, 0.1, 0.5)}, {false}},
        // 0.25 alone is within the margin, but 0.5 lowers the limit below the plain file's
        // artefacts: 0.25 is then taken, so both are searched.
        {"a stronger one makes a weaker one the choice",
         {candidate(48000, 0.974, 1.0, 1.0), candidate(60000, 0.972, 0.4, 0.5)}, {true, true}},
        {"neither could", {candidate(48000, 0.974, 1.8, 1.0), candidate(60000, 0.972, 1.7, 1.2)}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DitherProbe> probes;
        for (std::size_t k = 0; k < c.predictions.size(); ++k) {
            probes.push_back({.dither = 0.25 * double(k + 1), .tries = {}, .predicted = c.predictions[k], .searched = false});
        }
        const std::vector<Candidate> tried{plain};
        const std::vector<DitherTrial> trials{{.dither = 0, .chosen = 0, .smooth = false}};
        for (std::size_t k = 0; k < probes.size(); ++k) {
            EXPECT_EQ(probeCouldChange(probes, k, trials, tried, 0.981), c.couldChange[k]) << "probe " << k;
        }
    }
}

}  // namespace
}  // namespace lumacoil::photo
