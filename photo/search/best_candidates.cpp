#include "photo/search/best_candidates.hpp"

namespace lumacoil::photo {

namespace {

// libimagequant's error diffusion at full strength, as a general quantizer dithers by default,
// and none.
constexpr double kQuantizerDithers[] = {1.0, 0.0};
constexpr DacLevels kQuantizerLevels[] = {DacLevels::Cut, DacLevels::Nearest};

}  // namespace

bool takesQuantizerCandidates(const SearchGoal& goal) {
    return goal.minSsim && !goal.maxBytes && goal.dither == 0;
}

std::vector<RemapMethod> quantizerCandidates(int colours) {
    std::vector<RemapMethod> methods;
    for (const double dither : kQuantizerDithers) {
        for (const DacLevels levels : kQuantizerLevels) {
            methods.emplace_back(QuantizerRemap{.colours = colours, .dither = dither, .levels = levels});
        }
    }
    return methods;
}

}  // namespace lumacoil::photo
