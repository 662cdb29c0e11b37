#include "photo/search/budget_plan.hpp"

#include <algorithm>
#include <iterator>
#include <span>

#include "codec/viewer_format.hpp"
#include "photo/output/viewer_program.hpp"
#include "photo/search/search_plan.hpp"

namespace lumacoil::photo {

namespace {

// A rung of an SSIM-aware ladder: its byte price and the price of its rounds before the last,
// which neighbouring rungs share (made once, SsimAwareRemap::leadPrice), at about 0.6 of
// their middle price: a lead at about the final round's price gives about the SSIM of rounds
// at each rung's own price, for one remap a rung (docs/benchmarks.md).
struct Rung {
    double price;
    double leadPrice;
};

// Under a tight budget, colour first: the prices at which photos make files from a sixteenth
// to a third of the uncompressed file, closest where a quarter falls, down to no runs sought
// at all for flat pictures.
constexpr Rung kTightRungs[] = {{400, 170}, {280, 170}, {200, 170}, {165, 84}, {140, 84}, {120, 84},
                                {100, 50}, {85, 50}, {70, 50}, {58, 29}, {48, 29}, {40, 29},
                                {33, 15}, {26, 15}, {18, 15}, {13, 5.3}, {9, 5.3}, {6, 5.3},
                                {4, 1.5}, {2.5, 1.5}, {1.5, 1.5}, {0.7, 0.42}, {0, 0.42}};
// Above a third: from the prices at which a noisy picture makes a third of the uncompressed
// file, down through those at which photos make files between a third and all of it, in
// steps of about a quarter, so that each walk ends within a few per cent of N.
constexpr Rung kRoomyRungs[] = {{400, 170}, {280, 170}, {200, 170}, {140, 60}, {100, 60}, {70, 60},
                                {56, 27}, {45, 27}, {36, 27}, {29, 14}, {23, 14}, {18, 14},
                                {14.5, 6.9}, {11.5, 6.9}, {9.2, 6.9}, {7.4, 3.5}, {5.9, 3.5}, {4.7, 3.5},
                                {3.8, 1.8}, {3, 1.8}, {2.4, 1.8}, {1.6, 0.56}, {1, 0.56}, {0.5, 0.56},
                                {0, 0.3}};
// With dither the greedy remap's run tolerances, the largest (the smallest file) first.
constexpr double kDitherTolerances[] = {24, 17, 13, 10, 8, 6.5, 5, 4, 3, 2.5, 2, 1.5, 1, 0};
// 256 colours: every index in use, so only one colour has an escape code, and runs are better
// bought with fewer colours: the plain remap, and without dither before it the SSIM-aware one
// at a low price, whose palette moves (on mate-warm it was the sharpest file of all).
constexpr double kPlainOnly[] = {0};
constexpr Rung kAllColoursRungs[] = {{3, 1.8}};
// The SSIM-aware remap's rounds, as the default's sweeps make them.
constexpr int kBudgetSsimAwareRounds = 2;

// The few-colour tier's budget is at most this share of the uncompressed file: above it the
// usual colour counts make every file these would.
constexpr double kFewColoursBudgetShare = 1.0 / 16;
// How many rungs of a walk are tried in one round: a walk ends with the round in which a file
// does not fit, so this is also how far past N a walk looks.
constexpr std::size_t kWalkStepsAtOnce = 2;
// Above a third, the four most colours (but 256) are walked: the files chosen there on the
// bench photos had 224 to 128, and without 192 their mean SSIM at 62 % fell by 0.0004
// (docs/benchmarks.md); the fewer colours' files are the tight tier's.
constexpr std::size_t kRoomyCounts = 4;
// A walk that starts from a floor first finds, by probes of this many rungs a round, the rung
// whose file is at the floor, to within this many rungs (see BudgetPlan::giveProbes).
constexpr std::ptrdiff_t kProbesAtOnce = 3;
constexpr std::ptrdiff_t kProbeGap = 2;

std::size_t shareOfUncompressed(double share) { return std::size_t(share * double(kUncompressedViewerSize)); }

std::vector<RemapMethod> ssimAwareLadder(std::span<const Rung> rungs, bool colourFirst) {
    std::vector<RemapMethod> steps;
    for (const Rung& rung : rungs) {
        SsimAwareRemap method{.bytePrice = rung.price, .rounds = kBudgetSsimAwareRounds, .leadPrice = rung.leadPrice};
        if (colourFirst) {
            method.colourGuard = kColourFirstGuard;
            method.colourFirst = true;
        }
        steps.emplace_back(method);
    }
    return steps;
}

std::vector<int> countsWhere(const std::vector<int>& counts, bool (*keep)(int)) {
    std::vector<int> kept;
    std::copy_if(counts.begin(), counts.end(), std::back_inserter(kept), keep);
    return kept;
}

bool coded(int colours) { return colours <= int(kMaxEscapeEntries); }

}  // namespace

bool tightBudget(std::optional<std::size_t> maxBytes) {
    return maxBytes && double(*maxBytes) <= kTightBudgetShare * double(kUncompressedViewerSize);
}

bool sizeAlone(const SearchGoal& goal) { return goal.maxBytes && !goal.minSsim && !goal.qualityLoss; }

BudgetPlan::BudgetPlan(const SearchGoal& goal) : goal_(goal) { startWalks(); }

void BudgetPlan::addTier(const std::vector<int>& counts, const std::vector<RemapMethod>& steps, std::size_t budget,
                         std::size_t floor) {
    for (const int colours : counts) {
        Walk walk;
        walk.colours = colours;
        walk.steps = steps;
        walk.budget = budget;
        walk.floor = floor;
        walk.probing = floor > 0;
        walk.above = std::ptrdiff_t(steps.size());
        walks_.push_back(std::move(walk));
    }
}

// The tiers, each walk's budget the smaller of N and its tier's (see the top of the header).
void BudgetPlan::startWalks() {
    const std::size_t n = *goal_.maxBytes;
    const std::size_t third = shareOfUncompressed(kTightBudgetShare);
    const bool dither = goal_.dither != 0;
    std::vector<int> few;
    for (const int colours : kFewColours) {
        const int count = std::min(colours, goal_.maxColours);
        if (std::find(few.begin(), few.end(), count) == few.end()) few.push_back(count);
    }
    std::vector<double> fewSettings(std::begin(dither ? kFewColoursTolerances : kFewColoursPrices),
                                    std::end(dither ? kFewColoursTolerances : kFewColoursPrices));
    std::reverse(fewSettings.begin(), fewSettings.end());
    const std::size_t fewCeiling = shareOfUncompressed(kFewColoursBudgetShare);
    addTier(few, plainMethodsAt(fewSettings, goal_.dither), std::min(n, fewCeiling), 0);
    // With dither a run tolerance of 24 already gives files of a quarter of the uncompressed one
    // at 32 colours and more; the few colours' larger tolerances go first on their ladder, so
    // that a size between the few colours' and those is spent on more colours too.
    std::vector<double> ditherLadder(fewSettings);
    ditherLadder.insert(ditherLadder.end(), std::begin(kDitherTolerances), std::end(kDitherTolerances));
    std::vector<int> counts = colourCountsFor(goal_.maxColours);
    const bool mostIsAll = counts.front() == 256;
    if (mostIsAll) counts.erase(counts.begin());
    if (dither) {
        addTier(countsWhere(counts, coded), plainMethodsAt(ditherLadder, goal_.dither), n, 0);
    } else {
        addTier(countsWhere(counts, coded), ssimAwareLadder(kTightRungs, true), std::min(n, third), fewCeiling);
    }
    if (n <= third) return;
    if (dither) {
        addTier(countsWhere(counts, [](int colours) { return !coded(colours); }), plainMethodsAt(ditherLadder, goal_.dither),
                n, 0);
    } else {
        const std::vector<int> roomy(counts.begin(), counts.begin() + std::ptrdiff_t(std::min(counts.size(), kRoomyCounts)));
        addTier(roomy, ssimAwareLadder(kRoomyRungs, false), n, third);
    }
    if (mostIsAll) {
        std::vector<RemapMethod> steps = dither ? std::vector<RemapMethod>{} : ssimAwareLadder(kAllColoursRungs, false);
        for (const RemapMethod& plain : plainMethodsAt(kPlainOnly, goal_.dither)) steps.push_back(plain);
        addTier({256}, steps, n, 0);
    }
}

Try BudgetPlan::tryOf(std::size_t walk, std::size_t rung) {
    const Try attempt{.id = nextId_++, .colours = walks_[walk].colours, .remap = walks_[walk].steps[rung],
                      .hasBars = goal_.hasBars, .background = goal_.background, .area = goal_.area,
                      .blocks = goal_.blocks};
    pending_.emplace(attempt.id, std::pair{walk, rung});
    return attempt;
}

// While probing: the rungs at a quarter, a half and three quarters of the way between the
// last known to fit the floor and the first known not to; once they are next to each other
// the walk starts at the one that fits (or at the ladder's start).
void BudgetPlan::giveProbes(std::size_t w, std::vector<Try>& tries) {
    Walk& walk = walks_[w];
    walk.round.clear();
    const std::ptrdiff_t gap = walk.above - walk.below;
    if (gap > kProbeGap) {
        for (std::ptrdiff_t k = 1; k < kProbesAtOnce + 1; ++k) {
            const auto rung = std::size_t(walk.below + gap * k / (kProbesAtOnce + 1));
            if (walk.done.contains(rung) || std::find(walk.round.begin(), walk.round.end(), rung) != walk.round.end()) continue;
            walk.round.push_back(rung);
            tries.push_back(tryOf(w, rung));
        }
        if (!walk.round.empty()) return;
    }
    walk.probing = false;
    walk.nextStep = walk.below < 0 ? 0 : std::size_t(walk.below);
}

// The walk's next rungs, as many as it takes at once; those the probes made are not made again.
void BudgetPlan::giveSteps(std::size_t w, std::vector<Try>& tries) {
    Walk& walk = walks_[w];
    while (!walk.over) {
        walk.round.clear();
        const std::size_t end = std::min(walk.steps.size(), walk.nextStep + kWalkStepsAtOnce);
        bool given = false;
        for (std::size_t rung = walk.nextStep; rung < end; ++rung) {
            walk.round.push_back(rung);
            if (walk.done.contains(rung)) continue;
            tries.push_back(tryOf(w, rung));
            given = true;
        }
        if (given) return;
        endRound(walk);  // every rung of the round known already
    }
}

std::vector<Try> BudgetPlan::nextTries() {
    std::vector<Try> tries;
    for (std::size_t w = 0; w < walks_.size(); ++w) {
        if (walks_[w].probing) giveProbes(w, tries);
        if (!walks_[w].probing && !walks_[w].over) giveSteps(w, tries);
    }
    return tries;
}

// A walking round ends the walk when one of its files does not fit the walk's budget: the
// rounds are fixed, so a larger budget keeps the same ones, each whole.
void BudgetPlan::endRound(Walk& walk) {
    if (walk.probing) {
        for (const std::size_t rung : walk.round) {
            if (walk.done.at(rung).candidate.bytes <= walk.floor) {
                walk.below = std::max(walk.below, std::ptrdiff_t(rung));
            } else {
                walk.above = std::min(walk.above, std::ptrdiff_t(rung));
            }
        }
        if (walk.below >= walk.above) walk.above = walk.below + 1;  // files that do not fall steadily
        return;
    }
    for (const std::size_t rung : walk.round) {
        if (walk.done.at(rung).candidate.bytes > walk.budget) walk.over = true;
    }
    walk.nextStep = walk.round.empty() ? walk.steps.size() : walk.round.back() + 1;
    if (walk.nextStep >= walk.steps.size()) walk.over = true;
}

void BudgetPlan::record(std::vector<TryResult> results) {
    for (TryResult& result : results) {
        const auto found = pending_.find(result.id);
        if (found == pending_.end()) continue;  // not this plan's, or given twice
        const auto [walk, rung] = found->second;
        pending_.erase(found);
        walks_[walk].done.emplace(rung, std::move(result));
    }
    for (Walk& walk : walks_) {
        if (!walk.round.empty() && !walk.over) endRound(walk);
        walk.round.clear();
    }
}

SearchResult BudgetPlan::choose() const {
    std::vector<const TryResult*> kept;
    for (const Walk& walk : walks_) {
        for (const auto& [rung, done] : walk.done) kept.push_back(&done);
    }
    SearchResult result = chooseAmongTries(goal_, Aim{}, kept);
    result.sharpestWithin = goal_.maxBytes;
    return result;
}

}  // namespace lumacoil::photo
