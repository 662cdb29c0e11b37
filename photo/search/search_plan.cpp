#include "photo/search/search_plan.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <variant>

#include "codec/viewer_format.hpp"
#include "photo/output/viewer_program.hpp"
#include "photo/search/best_candidates.hpp"

namespace lumacoil::photo {

namespace {

// Tried only when nothing of the usual grid fits --max-bytes: fewer colours, longer runs, up
// to prices at which any colour error is cheaper than a byte, so that the smallest file the
// format holds (one colour in runs of 253: 1,364 bytes) is among them.
constexpr double kFallbackPrices[] = {350, 600, 1000, 2000, 5000, 20000, 1e5, 1e7};
constexpr double kFallbackTolerances[] = {32, 48, 64, 96, 128, 192, 256, 448};
constexpr int kFallbackColours[] = {16, 8, 4, 2};

// The grid is of cheapest remaps. Once it is done, the SSIM-aware remap is tried at the chosen
// colour count in rounds (each moving the palette further), at these shares of the chosen byte
// price (at least kLeastSsimAwareBase), and swept and refined like the grid. (SSIM-aware
// remaps all through the grid chose files of about the same SSIM for more time: see
// docs/benchmarks.md.)
constexpr double kSsimAwareShares[] = {0.3, 0.45, 0.6, 0.8, 1.1, 1.6};
// A third round gains next to no SSIM for much more time (docs/benchmarks.md).
constexpr int kSsimAwareRounds = 2;
// The price of the rounds before the last, as a share of the base: each try of the sweep then
// costs one remap, the palette's move and the weights being made once for all of them. That
// gives files of about the same SSIM as rounds at each try's own price (docs/benchmarks.md).
constexpr double kSsimAwareLeadShare = 0.6;
constexpr double kLeastSsimAwareBase = 10;
// A budget of at most this share of the uncompressed file is tight: its SSIM-aware remaps put
// colour first (SsimAwareRemap::colourFirst), with this colour guard. Under such a budget the
// runs cost colour most, and colour first wins much of it back for a little SSIM; under larger
// budgets the runs cost colour less and the SSIM is what they are spent on. With colour first
// the guard aims at the nearest entry in CIELAB, and more of it than this takes SSIM and gains
// no colour. The measurements are in docs/benchmarks.md.
constexpr double kTightBudgetShare = 1.0 / 3;
constexpr double kColourFirstGuard = 0.1;
// Colour first makes the same bytes at about this share of the price the plain SSIM-aware remap
// and the cheapest one need (as measured in docs/benchmarks.md), so its sweep around the
// grid's price is taken that much lower.
constexpr double kColourFirstPriceShare = 0.6;

bool tightBudget(std::optional<std::size_t> maxBytes) {
    return maxBytes && double(*maxBytes) <= kTightBudgetShare * double(kUncompressedViewerSize);
}

// The SSIM-aware remap at about the bytes of the cheapest one at `bytePrice`.
SsimAwareRemap ssimAwareMethod(double bytePrice, int rounds, std::optional<std::size_t> maxBytes) {
    SsimAwareRemap method{.bytePrice = bytePrice, .rounds = rounds};
    if (tightBudget(maxBytes)) {
        method.bytePrice *= kColourFirstPriceShare;
        method.colourGuard = kColourFirstGuard;
        method.colourFirst = true;
    }
    return method;
}

// Settings of one grid sweep tried in one round, points tried between two settings in one
// round, and how many such rounds. The rounds run one after the other while a round's tries
// run side by side, so the SSIM-aware sweep, whose tries cost several cheapest remaps each,
// takes all its settings in one round and refines in one wide round.
constexpr std::size_t kStepsAtOnce = 4;
constexpr int kPointsBetween = 3;
constexpr int kRefinementRounds = 2;
constexpr int kSsimAwarePointsBetween = 7;
// Which colour counts are refined: see chooseWhatToRefine.
constexpr double kRefinedShare = 0.08;
constexpr double kRefinedSsim = 0.002;

// The byte prices of the cheapest remap (without dither) or the run tolerances of the greedy
// one (with dither), from a plain nearest-colour remap on.
std::vector<RemapMethod> methodsFrom(std::span<const double> steps, double dither) {
    std::vector<RemapMethod> methods;
    for (const double step : steps) {
        if (dither == 0) {
            methods.emplace_back(CheapestRemap{.bytePrice = step});
        } else {
            methods.emplace_back(GreedyRemap{.tolerance = step, .dither = dither});
        }
    }
    return methods;
}

// One colour count's walk through its settings.
struct Sweep {
    int colours = 0;
    std::vector<RemapMethod> steps;
    bool stopEarly = true;
    std::size_t stepsAtOnce = kStepsAtOnce;
    int pointsBetween = kPointsBetween;
    int refinementRounds = kRefinementRounds;
    enum class Phase { Grid, Bounded, Refine, Done } phase = Phase::Grid;
    std::size_t nextStep = 0;
    RemapMethod low{}, high{};  // while refining: the near side of the goal and beyond it
    Candidate lowCandidate{}, highCandidate{};  // the grid's two around the goal
    int refinementRound = 0;
    std::vector<TryResult> kept{};  // in the order a walk one step at a time would keep them
    bool plainBelowGoal = false;  // even the plain remap is below the SSIM asked for
};

// The goal's choice among every candidate kept, in the order the sweeps keep them.
SearchResult chooseAmong(const SearchGoal& goal, const Aim& aim, const std::vector<Sweep>& sweeps) {
    SearchResult result;
    std::vector<const TryResult*> where;
    for (const Sweep& sweep : sweeps) {
        for (const TryResult& kept : sweep.kept) {
            result.tried.push_back(kept.candidate);
            where.push_back(&kept);
        }
    }
    const Choice choice = chooseCandidate(goal, aim, result.tried);
    result.chosen = choice.chosen;
    result.goalMet = choice.goalMet;
    result.minSsim = choice.minSsim;
    result.maxBanding = choice.maxBanding;
    if (result.chosen) {
        result.palette = where[*result.chosen]->palette;
        result.indices = where[*result.chosen]->indices;
    }
    return result;
}

}  // namespace

std::vector<int> colourCountsFor(int maxColours) {
    const int most = std::clamp(maxColours, 2, 256);
    // The most asked for, then every multiple of 32 below it down to 32 (224 to 32 by
    // default): more colours than 128 leave some without an escape code, which pays on photos
    // with many small areas and not on flat drawings, so the grid has both.
    std::vector<int> counts{most};
    for (int count = 224; count >= 32; count -= 32) {
        if (count < most) counts.push_back(count);
    }
    if (most < 32) {
        for (const int count : {most / 2, most / 4}) {
            if (count >= 2) counts.push_back(count);
        }
    }
    return counts;
}

std::vector<RemapMethod> remapMethodsTried(double dither) {
    // Up to the prices at which 128 colours fit a quarter of the uncompressed file on photos
    // (docs/benchmarks.md): short of them the grid found nothing under such a budget, and the
    // fallback's sweeps of few colours cost more than these two steps.
    static constexpr double kPrices[] = {0, 10, 15, 20, 25, 30, 40, 50, 65, 80, 100, 130, 170, 240, 350, 500};
    static constexpr double kTolerances[] = {0, 1, 1.5, 2, 2.5, 3, 4, 5, 6.5, 8, 10, 13, 17, 24};
    return methodsFrom(dither == 0 ? std::span<const double>(kPrices) : std::span<const double>(kTolerances), dither);
}

namespace {

// The search at one dither strength: the grid, its refinement and the SSIM-aware sweeps.
struct StagePlan {
    SearchGoal goal;
    std::vector<Sweep> sweeps;
    std::size_t nextId = 0;
    std::map<std::size_t, std::size_t> pending;  // try id -> sweep
    bool firstGridRoundDone = false;
    bool fallbackAdded = false;
    std::optional<std::size_t> bestId;  // the try of the best the format allows, for a relative goal
    std::optional<PictureQuality> best;
    Aim aim;
    bool ssimAwareAdded = false;
    bool bestCandidatesAdded = false;

    Try tryOf(std::size_t sweep, int colours, const RemapMethod& method) {
        const Try attempt{.id = nextId++, .colours = colours, .remap = method, .hasBars = goal.hasBars,
                          .background = goal.background, .area = goal.area, .blocks = goal.blocks};
        pending.emplace(attempt.id, sweep);
        return attempt;
    }

    // The best this picture can look in the format: what --colours 256 --min-ssim 1 gives, the
    // plain remap to 256 colours.
    static constexpr int kBestColours = 256;
    RemapMethod plainMethod() const { return remapMethodsTried(goal.dither).front(); }

    // 256 colours are tried with the plain remap alone: with every index in use only one
    // colour has an escape code, so byte prices or tolerances buy runs only by dropping colours,
    // which a smaller palette with every colour coded does better (the sweep was never chosen,
    // and took much of the search's time). Under a tight budget no count is tried that leaves
    // colours without an escape code (more than 128): none of them was chosen, and their
    // sweeps, walked to the grid's highest prices, took much of the search's processor time.
    // The measurements are in docs/benchmarks.md.
    void startGrid() {
        const std::vector<RemapMethod> steps = remapMethodsTried(goal.dither);
        for (const int colours : colourCountsFor(goal.maxColours)) {
            if (tightBudget(goal.maxBytes) && colours > int(kMaxEscapeEntries)) continue;
            const bool plainOnly = colours == kBestColours;
            sweeps.push_back(Sweep{.colours = colours,
                                   .steps = plainOnly ? std::vector<RemapMethod>{steps.front()} : steps,
                                   .stopEarly = true});
        }
    }

    void addSweeps(std::span<const int> counts, std::vector<RemapMethod> steps, bool stopEarly) {
        for (const int colours : counts) {
            sweeps.push_back(Sweep{.colours = colours, .steps = steps, .stopEarly = stopEarly});
        }
    }

    // The grid's steps are coarse where the goal is decided: between the last candidate that
    // could be chosen and the first that could not, settings at a quarter, a half and three
    // quarters of the way are tried, then again within the quarter where the goal is decided,
    // so the file comes closer to the size or the SSIM asked for.
    void startRefining(Sweep& sweep) {
        const std::size_t count = sweep.kept.size();
        if (count < 2) {
            sweep.phase = Sweep::Phase::Done;
            return;
        }
        sweep.phase = Sweep::Phase::Bounded;
        sweep.low = sweep.kept[count - 2].candidate.remap;
        sweep.high = sweep.kept[count - 1].candidate.remap;
        sweep.lowCandidate = sweep.kept[count - 2].candidate;
        sweep.highCandidate = sweep.kept[count - 1].candidate;
    }

    // Once every grid is walked: only the colour counts whose boundary could hold the choice
    // are refined, those whose last file that reaches the goal is within kRefinedShare of the
    // smallest such file (or, with only a size asked for, whose first file that fits is
    // within kRefinedSsim of the sharpest such file).
    void chooseWhatToRefine() {
        std::optional<double> bestPromise;
        auto promiseOf = [&](const Sweep& sweep) {
            return aim.qualityAsked ? double(sweep.lowCandidate.bytes) : -sweep.highCandidate.quality.ssim;
        };
        for (const Sweep& sweep : sweeps) {
            if (sweep.phase != Sweep::Phase::Bounded) continue;
            if (!bestPromise || promiseOf(sweep) < *bestPromise) bestPromise = promiseOf(sweep);
        }
        for (Sweep& sweep : sweeps) {
            if (sweep.phase != Sweep::Phase::Bounded) continue;
            if (!aim.qualityAsked && ssimAwareFollows() && !ssimAware(sweep)) {
                sweep.phase = Sweep::Phase::Done;
                continue;
            }
            const double promise = promiseOf(sweep);
            // Of the SSIM-aware sweeps, only the most promising: refining the other never gave
            // the chosen file (docs/benchmarks.md), and its tries made the round more than a
            // machine's cores run at once.
            const bool onlyTheBest = ssimAware(sweep);
            const bool worth = aim.qualityAsked
                                   ? promise <= *bestPromise * (1 + (onlyTheBest ? 0 : kRefinedShare))
                                   : promise <= *bestPromise + (onlyTheBest ? 0 : kRefinedSsim);
            sweep.phase = worth ? Sweep::Phase::Refine : Sweep::Phase::Done;
        }
    }

    // One sweep's results of a round, in the order they were given out.
    void takeGrid(Sweep& sweep, std::vector<TryResult>& results) {
        bool ended = false;
        for (TryResult& done : results) {
            if (ended) continue;  // beyond the end: a walk one step at a time never made it
            const bool beyond = beyondGoal(goal, aim, done.candidate);
            if (sweep.kept.empty()) sweep.plainBelowGoal = beyond && aim.qualityAsked;
            sweep.kept.push_back(std::move(done));
            ended = beyond && sweep.stopEarly;
        }
        if (ended) {
            startRefining(sweep);
        } else if (sweep.nextStep >= sweep.steps.size()) {
            sweep.phase = Sweep::Phase::Done;
        }
    }

    void takeRefinement(Sweep& sweep, std::vector<TryResult>& results) {
        RemapMethod nextLow = sweep.low;
        RemapMethod nextHigh = sweep.high;
        bool highFound = false;
        for (TryResult& done : results) {
            if (beyondGoal(goal, aim, done.candidate)) {
                if (!highFound) nextHigh = done.candidate.remap;
                highFound = true;
            } else if (!highFound) {
                nextLow = done.candidate.remap;
            }
            sweep.kept.push_back(std::move(done));
        }
        sweep.low = nextLow;
        sweep.high = nextHigh;
        if (++sweep.refinementRound == sweep.refinementRounds) sweep.phase = Sweep::Phase::Done;
    }

    // After the first round: the counts below the first whose plain remap is below the SSIM
    // asked for could not be chosen.
    void dropHopelessCounts() {
        for (std::size_t s = 0; s < sweeps.size(); ++s) {
            if (!sweeps[s].plainBelowGoal) continue;
            sweeps.resize(s + 1);
            break;
        }
    }

    // The SSIM-aware remap follows the grid for a relative goal or a size asked for, without
    // dither (the greedy remap's dither has no SSIM-aware counterpart). A bare --min-ssim keeps
    // to the cheapest remap (and the best's candidates, photo/search/best_candidates.hpp),
    // so that the relative goal's best, the plain remap to 256 colours, is among what
    // --colours 256 --min-ssim 1 chooses from. With only a size asked for, the
    // cheapest remap's grid is not refined: the SSIM-aware remap's files, more SSIM for the
    // bytes, are chosen, and its sweep finds them from the grid's choice as well.
    bool ssimAwareFollows() const { return goal.dither == 0 && (relativeGoal(goal) || goal.maxBytes); }
    static bool ssimAware(const Sweep& sweep) { return std::holds_alternative<SsimAwareRemap>(sweep.steps.front()); }

    // For the relative goal the grid's choice is at the least base price on photos (always, on
    // the bench photos), so the SSIM-aware sweep's rounds before the last are made ahead at
    // that base for each colour count of the grid, by the try that makes its palette: in the
    // grid's round the others wait for the slowest palette anyway, and the sweep's round then
    // costs one remap a try (docs/benchmarks.md). The leads of the counts that are not swept
    // are work thrown away. At another base they are made in the sweep's round, as under a
    // size.
    bool preparesSweeps() const { return ssimAwareFollows() && relativeGoal(goal); }

    // The sweep's next grid settings, as many as it takes at once.
    void giveGridTries(std::size_t index, std::vector<Try>& tries) {
        Sweep& sweep = sweeps[index];
        const std::size_t end = std::min(sweep.steps.size(), sweep.nextStep + sweep.stepsAtOnce);
        for (; sweep.nextStep < end; ++sweep.nextStep) tries.push_back(tryOf(index, sweep.colours, sweep.steps[sweep.nextStep]));
    }

    // The SSIM-aware remap of the sweep around `base`, at `share` of it. Every price of the
    // sweep (and of its refinement) shares the rounds before the last, made at
    // kSsimAwareLeadShare of the base.
    SsimAwareRemap sweptMethod(double base, double share) const {
        SsimAwareRemap method = ssimAwareMethod(base * share, kSsimAwareRounds, goal.maxBytes);
        method.leadPrice = ssimAwareMethod(base * kSsimAwareLeadShare, kSsimAwareRounds, goal.maxBytes).bytePrice;
        return method;
    }

    // The SSIM-aware sweeps around the choice so far, at its colour count and the grid's next
    // smaller one; false while nothing can be chosen.
    bool addSsimAwareSweeps() {
        const SearchResult sofar = chooseAmong(goal, aim, sweeps);
        if (!sofar.chosen) return false;
        ssimAwareAdded = true;
        const Candidate& chosen = sofar.tried[*sofar.chosen];
        const double base = std::max(settingOf(chosen.remap), kLeastSsimAwareBase);
        std::vector<RemapMethod> steps;
        for (const double share : kSsimAwareShares) steps.emplace_back(sweptMethod(base, share));
        // And at the grid's next smaller count: the SSIM-aware remap reaches an SSIM with fewer
        // colours than the cheapest one needs, and so a smaller file. Not under a tight
        // budget, where the runs' bytes are what the colours are spent on: there the grid's
        // own count was chosen, and the smaller one's sweep only took processor time
        // (docs/benchmarks.md).
        std::vector<int> counts{chosen.colours};
        const std::vector<int> grid = colourCountsFor(goal.maxColours);
        const auto at = std::find(grid.begin(), grid.end(), chosen.colours);
        if (!tightBudget(goal.maxBytes) && at != grid.end() && at + 1 != grid.end()) counts.push_back(*(at + 1));
        // When nothing of the grid fitted the size asked for but the fallback's most colours
        // did, the grid only just missed it: at the fallback's prices the SSIM-aware remap often
        // fits with the most colours that all have an escape code, and looks better. (Under a
        // far smaller size the fallback's fewest colours stay.)
        if (fallbackAdded && chosen.colours == std::min(kFallbackColours[0], goal.maxColours)) {
            const auto coded =
                std::find_if(grid.begin(), grid.end(), [](int count) { return count <= int(kMaxEscapeEntries); });
            if (coded != grid.end() && *coded != chosen.colours) counts.push_back(*coded);
        }
        const std::size_t first = sweeps.size();
        addSweeps(counts, std::move(steps), true);
        for (std::size_t k = first; k < sweeps.size(); ++k) {
            sweeps[k].stepsAtOnce = std::size(kSsimAwareShares);
            sweeps[k].pointsBetween = kSsimAwarePointsBetween;
            sweeps[k].refinementRounds = 1;
        }
        return true;
    }

    // The best's other candidates, once the plain remap at the most colours is known to be below
    // the SSIM asked for (photo/search/best_candidates.hpp), all in one round.
    void addBestCandidates() {
        if (bestCandidatesAdded || !firstGridRoundDone || !takesBestCandidates(goal) || sweeps.empty() ||
            !sweeps.front().plainBelowGoal) {
            return;
        }
        bestCandidatesAdded = true;
        const int colours[] = {sweeps.front().colours};
        std::vector<RemapMethod> steps = bestCandidates(colours[0]);
        const std::size_t count = steps.size();
        addSweeps(colours, std::move(steps), false);
        sweeps.back().stepsAtOnce = count;
    }

    bool anyFits() const {
        return std::any_of(sweeps.begin(), sweeps.end(), [&](const Sweep& s) {
            return std::any_of(s.kept.begin(), s.kept.end(), [&](const TryResult& r) { return fits(goal, r.candidate); });
        });
    }
    StagePlan(const SearchGoal& stageGoal, std::size_t firstId);
    // As SearchPlan's, for this strength alone.
    [[nodiscard]] std::vector<Try> nextTries();
    void record(std::vector<TryResult> results);
    [[nodiscard]] SearchResult choose() const;
};

StagePlan::StagePlan(const SearchGoal& stageGoal, std::size_t firstId) {
    goal = stageGoal;
    nextId = firstId;
    startGrid();
    aim = aimOf(goal, std::nullopt);
}

std::vector<Try> StagePlan::nextTries() {
    StagePlan& s = *this;
    std::vector<Try> tries;
    s.addBestCandidates();
    const bool walking = std::any_of(s.sweeps.begin(), s.sweeps.end(),
                                     [](const Sweep& sweep) { return sweep.phase == Sweep::Phase::Grid; });
    if (!walking) s.chooseWhatToRefine();
    // A relative goal needs the best first. The grid's first round does not depend on it (only
    // what is made of its results does), so it goes in the same round; the best is the 256-colour
    // sweep's first step when the goal allows 256 colours, else a try of its own.
    const bool bestFirst = relativeGoal(s.goal) && !s.bestId;
    if (bestFirst && (s.sweeps.empty() || s.sweeps.front().colours != StagePlan::kBestColours)) {
        tries.push_back(s.tryOf(SIZE_MAX, StagePlan::kBestColours, s.plainMethod()));
        s.bestId = tries.back().id;
    }
    for (std::size_t i = 0; i < s.sweeps.size(); ++i) {
        Sweep& sweep = s.sweeps[i];
        if (sweep.phase == Sweep::Phase::Grid) {
            const std::size_t first = tries.size();
            const bool opening = sweep.nextStep == 0;
            s.giveGridTries(i, tries);
            if (bestFirst && !s.bestId) s.bestId = tries[first].id;
            if (opening && s.preparesSweeps() && sweep.steps.size() > 1) {
                tries[first].prepare = s.sweptMethod(kLeastSsimAwareBase, 1);
            }
        } else if (sweep.phase == Sweep::Phase::Refine) {
            for (int k = 1; k <= sweep.pointsBetween; ++k) {
                tries.push_back(s.tryOf(i, sweep.colours,
                                        methodBetween(sweep.low, sweep.high, double(k) / (sweep.pointsBetween + 1))));
            }
        }
    }
    if (tries.empty() && s.goal.maxBytes && !s.fallbackAdded && !s.anyFits()) {
        s.fallbackAdded = true;
        std::vector<int> counts;
        for (const int colours : kFallbackColours) {
            const int count = std::min(colours, s.goal.maxColours);
            if (std::find(counts.begin(), counts.end(), count) == counts.end()) counts.push_back(count);
        }
        s.addSweeps(counts, s.goal.dither == 0 ? methodsFrom(kFallbackPrices, 0)
                                               : methodsFrom(kFallbackTolerances, s.goal.dither),
                    false);
        return nextTries();
    }
    // The SSIM-aware sweeps start once the grid's walks are over, beside the cheapest remap's
    // refinement: from the grid's choice, they find about the files they find from the refined
    // one (docs/benchmarks.md), a round earlier.
    if (!walking && s.ssimAwareFollows() && !s.ssimAwareAdded && s.addSsimAwareSweeps()) {
        for (std::size_t i = 0; i < s.sweeps.size(); ++i) {
            if (s.ssimAware(s.sweeps[i])) s.giveGridTries(i, tries);
        }
    }
    return tries;
}

void StagePlan::record(std::vector<TryResult> results) {
    StagePlan& s = *this;
    std::sort(results.begin(), results.end(), [](const TryResult& a, const TryResult& b) { return a.id < b.id; });
    if (s.bestId && !s.best) {
        for (TryResult& result : results) {
            if (result.id != *s.bestId) continue;
            s.best = result.candidate.quality;
            s.aim = aimOf(s.goal, s.best);
            // A try of its own is no candidate: the goal asked for fewer colours.
            const auto own = s.pending.find(result.id);
            if (own != s.pending.end() && own->second == SIZE_MAX) s.pending.erase(own);
        }
    }
    std::map<std::size_t, std::vector<TryResult>> bySweep;
    for (TryResult& result : results) {
        const auto found = s.pending.find(result.id);
        if (found == s.pending.end()) continue;  // not this plan's, or given twice
        bySweep[found->second].push_back(std::move(result));
        s.pending.erase(found);
    }
    for (auto& [index, done] : bySweep) {
        Sweep& sweep = s.sweeps[index];
        if (sweep.phase == Sweep::Phase::Grid) {
            s.takeGrid(sweep, done);
        } else if (sweep.phase == Sweep::Phase::Refine) {
            s.takeRefinement(sweep, done);
        }
    }
    if (!s.firstGridRoundDone) {
        s.firstGridRoundDone = true;
        s.dropHopelessCounts();
    }
}

SearchResult StagePlan::choose() const {
    SearchResult result = chooseAmong(goal, aim, sweeps);
    result.best = best;
    return result;
}

}  // namespace

// The search at each dither strength the goal needs, one after the other: the next strength
// only once the last one's choice is known and does not look smooth (see chooseDither in
// photo/search/search_goal.hpp).
struct SearchPlan::State {
    SearchGoal goal;
    std::vector<StagePlan> stages;
    std::vector<SearchResult> results;  // of the stages done
    bool over = false;

    // Whether the strength after the last stage's is worth searching.
    [[nodiscard]] bool strongerNeeded() const {
        const SearchResult& last = results.back();
        return choosesDither(goal) && stages.size() < std::size(kDitherLevels) && last.chosen &&
               !looksSmooth(last.tried[*last.chosen]);
    }

    void startNextStage() {
        SearchGoal stageGoal = goal;
        if (choosesDither(goal)) stageGoal.dither = kDitherLevels[stages.size()];
        const std::size_t firstId = stages.empty() ? 0 : stages.back().nextId;
        stages.emplace_back(stageGoal, firstId);
    }
};

SearchPlan::SearchPlan(const SearchGoal& goal) : state_(std::make_unique<State>()) {
    state_->goal = goal;
    state_->startNextStage();
}

SearchPlan::~SearchPlan() = default;
SearchPlan::SearchPlan(SearchPlan&&) noexcept = default;
SearchPlan& SearchPlan::operator=(SearchPlan&&) noexcept = default;

std::vector<Try> SearchPlan::nextTries() {
    State& s = *state_;
    while (!s.over) {
        std::vector<Try> tries = s.stages.back().nextTries();
        if (!tries.empty()) return tries;
        s.results.push_back(s.stages.back().choose());
        if (s.strongerNeeded()) {
            s.startNextStage();
        } else {
            s.over = true;
        }
    }
    return {};
}

void SearchPlan::record(std::vector<TryResult> results) { state_->stages.back().record(std::move(results)); }

SearchResult SearchPlan::choose() {
    State& s = *state_;
    if (s.results.size() < s.stages.size()) s.results.push_back(s.stages.back().choose());
    if (s.results.size() == 1 && !choosesDither(s.goal)) return s.results.front();
    // Every strength's candidates in one table, in the order searched.
    SearchResult all;
    std::vector<std::size_t> offsets;
    for (const SearchResult& stage : s.results) {
        offsets.push_back(all.tried.size());
        all.tried.insert(all.tried.end(), stage.tried.begin(), stage.tried.end());
    }
    for (std::size_t i = 0; i < s.results.size(); ++i) {
        const SearchResult& stage = s.results[i];
        const std::optional<std::size_t> chosen =
            stage.chosen ? std::optional<std::size_t>(offsets[i] + *stage.chosen) : std::nullopt;
        all.ditherTrials.push_back({.dither = kDitherLevels[i], .chosen = chosen,
                                    .smooth = chosen && looksSmooth(all.tried[*chosen])});
    }
    const SearchResult& plain = s.results.front();
    const double bestSsim = plain.best ? plain.best->ssim : 0;
    const std::size_t taken = chooseDitherTrial(all.ditherTrials, all.tried, bestSsim);
    SearchResult& stage = s.results[taken];
    all.best = plain.best;
    all.minSsim = stage.minSsim;
    all.maxBanding = stage.maxBanding;
    all.chosen = all.ditherTrials[taken].chosen;
    all.goalMet = stage.goalMet;
    all.palette = stage.palette;
    all.indices = stage.indices;
    return all;
}

}  // namespace lumacoil::photo
