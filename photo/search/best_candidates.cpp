#include "photo/search/best_candidates.hpp"

namespace lumacoil::photo {

namespace {

// libimagequant's error diffusion at full strength, as a general quantizer dithers by default,
// and none.
constexpr double kQuantizerDithers[] = {1.0, 0.0};
constexpr DacLevels kQuantizerLevels[] = {DacLevels::Cut, DacLevels::Nearest};
// The SSIM-aware remap at no byte price: three rounds, each moving the palette's entries, with
// its usual colour guard (a guard of 0.1 gained at most 0.0003 of SSIM on eight pictures of the
// bench set, and cost colour; fewer rounds gained less: docs/benchmarks.md).
constexpr int kSsimAwareRounds = 3;

}  // namespace

bool takesBestCandidates(const SearchGoal& goal) { return goal.minSsim && !goal.maxBytes && goal.dither == 0; }

std::vector<RemapMethod> bestCandidates(int colours) {
    std::vector<RemapMethod> methods;
    methods.emplace_back(SsimAwareRemap{.bytePrice = 0, .rounds = kSsimAwareRounds});
    for (const double dither : kQuantizerDithers) {
        for (const DacLevels levels : kQuantizerLevels) {
            methods.emplace_back(QuantizerRemap{.colours = colours, .dither = dither, .levels = levels});
        }
    }
    return methods;
}

}  // namespace lumacoil::photo
