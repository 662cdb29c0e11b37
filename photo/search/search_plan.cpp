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
#include "photo/search/budget_plan.hpp"
#include "photo/search/dither_probe.hpp"

namespace lumacoil::photo {

namespace {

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
// Colour first makes the same bytes at about this share of the price the plain SSIM-aware remap
// and the cheapest one need (as measured in docs/benchmarks.md), so its sweep around the
// grid's price is taken that much lower.
constexpr double kColourFirstPriceShare = 0.6;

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
    std::vector<const TryResult*> kept;
    for (const Sweep& sweep : sweeps) {
        for (const TryResult& result : sweep.kept) kept.push_back(&result);
    }
    return chooseAmongTries(goal, aim, kept);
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
    return plainMethodsAt(dither == 0 ? std::span<const double>(kPrices) : std::span<const double>(kTolerances), dither);
}

SearchResult chooseAmongTries(const SearchGoal& goal, const Aim& aim, std::span<const TryResult* const> kept) {
    SearchResult result;
    for (const TryResult* tried : kept) result.tried.push_back(tried->candidate);
    const Choice choice = chooseCandidate(goal, aim, result.tried);
    result.chosen = choice.chosen;
    result.goalMet = choice.goalMet;
    result.minSsim = choice.minSsim;
    result.maxBanding = choice.maxBanding;
    if (result.chosen) {
        result.palette = kept[*result.chosen]->palette;
        result.indices = kept[*result.chosen]->indices;
    }
    return result;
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
        // The visible artefacts are measured of the stage's choice alone, once it is known
        // (SearchPlan's State): nothing else reads them.
        const Try attempt{.id = nextId++, .colours = colours, .remap = method, .hasBars = goal.hasBars,
                          .background = goal.background, .area = goal.area, .blocks = goal.blocks,
                          .measureArtefacts = false};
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
        if (fallbackAdded && chosen.colours == std::min(kFewColours[0], goal.maxColours)) {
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
        for (const int colours : kFewColours) {
            const int count = std::min(colours, s.goal.maxColours);
            if (std::find(counts.begin(), counts.end(), count) == counts.end()) counts.push_back(count);
        }
        s.addSweeps(counts, s.goal.dither == 0 ? plainMethodsAt(kFewColoursPrices, 0)
                                               : plainMethodsAt(kFewColoursTolerances, s.goal.dither),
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

// The search at each dither strength the goal needs, one after the other: once the plain
// search's choice is known and does not look smooth, every stronger strength is probed in one
// round (photo/search/dither_probe.hpp), and a strength is searched only where its probe says
// it could change the rule's choice; the search stops at one whose choice looks smooth (see
// chooseDitherTrial in photo/search/search_goal.hpp).
// A size alone is BudgetPlan's (photo/search/budget_plan.hpp).
struct SearchPlan::State {
    SearchGoal goal;
    std::optional<BudgetPlan> budget;
    std::vector<StagePlan> stages;
    std::vector<double> stageDithers;   // each stage's strength
    std::vector<SearchResult> results;  // of the stages done
    std::vector<DitherProbe> probes;    // of the strengths after the plain one
    bool probesOut = false;             // their round is given out, not yet recorded
    std::vector<bool> choiceMeasured;   // each stage's choice has its visible artefacts
    std::optional<std::size_t> measureOut;  // the try that measures them, given out
    std::size_t nextId = 0;
    bool over = false;

    [[nodiscard]] SearchGoal goalAt(double dither) const {
        SearchGoal stageGoal = goal;
        stageGoal.dither = dither;
        return stageGoal;
    }

    void startStage(double dither) {
        if (!stages.empty()) nextId = std::max(nextId, stages.back().nextId);
        stages.emplace_back(choosesDither(goal) ? goalAt(dither) : goal, nextId);
        stageDithers.push_back(dither);
    }

    // Every stage's candidates in one table, in the order searched, with each stage's choice.
    [[nodiscard]] SearchResult combined() const {
        SearchResult all;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const SearchResult& stage = results[i];
            const std::size_t offset = all.tried.size();
            all.tried.insert(all.tried.end(), stage.tried.begin(), stage.tried.end());
            const std::optional<std::size_t> chosen =
                stage.chosen ? std::optional<std::size_t>(offset + *stage.chosen) : std::nullopt;
            all.ditherTrials.push_back({.dither = stageDithers[i], .chosen = chosen,
                                        .smooth = chosen && looksSmooth(all.tried[*chosen])});
        }
        all.best = results.front().best;
        return all;
    }
    [[nodiscard]] double bestSsim() const { return results.front().best ? results.front().best->ssim : 0; }

    // The last stage's choice made again with its visible artefacts measured (the stage's own
    // tries leave them out); none when it has no choice.
    [[nodiscard]] std::optional<Try> measuringTry() {
        const SearchResult& stage = results.back();
        if (!stage.chosen) return std::nullopt;
        nextId = std::max(nextId, stages.back().nextId);
        const Candidate& chosen = stage.tried[*stage.chosen];
        const SearchGoal stageGoal = goalAt(stageDithers.back());
        measureOut = nextId;
        return Try{.id = nextId++, .colours = chosen.colours, .remap = chosen.remap, .hasBars = stageGoal.hasBars,
                   .background = stageGoal.background, .area = stageGoal.area, .blocks = stageGoal.blocks};
    }

    // The probes of every stronger strength, around the plain search's choice; none where
    // that choice looks smooth already.
    [[nodiscard]] std::vector<Try> startProbes() {
        const SearchResult& plain = results.front();
        if (!plain.chosen || looksSmooth(plain.tried[*plain.chosen])) return {};
        nextId = std::max(nextId, stages.back().nextId);
        std::vector<Try> tries;
        for (std::size_t level = 1; level < std::size(kDitherLevels); ++level) {
            probes.push_back(probeTries(goalAt(kDitherLevels[level]), plain.tried[*plain.chosen], nextId));
            tries.insert(tries.end(), probes.back().tries.begin(), probes.back().tries.end());
        }
        probesOut = true;
        return tries;
    }

    // The next strength to search: the weakest after the last one searched whose probe says
    // it could change the choice, while the last one's choice does not look smooth.
    [[nodiscard]] std::optional<double> nextStrength() {
        const SearchResult sofar = combined();
        if (sofar.ditherTrials.back().smooth) return std::nullopt;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            if (probes[k].dither <= stageDithers.back()) continue;
            if (probeCouldChange(probes, k, sofar.ditherTrials, sofar.tried, bestSsim())) {
                probes[k].searched = true;
                return probes[k].dither;
            }
        }
        return std::nullopt;
    }
};

SearchPlan::SearchPlan(const SearchGoal& goal) : state_(std::make_unique<State>()) {
    state_->goal = goal;
    if (sizeAlone(goal)) {
        state_->budget.emplace(goal);
    } else {
        state_->startStage(kDitherLevels[0]);
    }
}

SearchPlan::~SearchPlan() = default;
SearchPlan::SearchPlan(SearchPlan&&) noexcept = default;
SearchPlan& SearchPlan::operator=(SearchPlan&&) noexcept = default;

std::vector<Try> SearchPlan::nextTries() {
    State& s = *state_;
    if (s.budget) return s.budget->nextTries();
    while (!s.over) {
        if (s.results.size() < s.stages.size()) {
            std::vector<Try> tries = s.stages.back().nextTries();
            if (!tries.empty()) return tries;
            s.results.push_back(s.stages.back().choose());
            s.choiceMeasured.push_back(false);
        }
        if (!choosesDither(s.goal)) {
            s.over = true;
        } else if (!s.choiceMeasured.back()) {
            s.choiceMeasured.back() = true;
            if (const std::optional<Try> measuring = s.measuringTry()) return {*measuring};
        } else if (s.probes.empty()) {
            std::vector<Try> tries = s.startProbes();
            if (!tries.empty()) return tries;
            s.over = true;
        } else if (const std::optional<double> next = s.nextStrength()) {
            s.startStage(*next);
        } else {
            s.over = true;
        }
    }
    return {};
}

void SearchPlan::record(std::vector<TryResult> results) {
    State& s = *state_;
    if (s.budget) {
        s.budget->record(std::move(results));
        return;
    }
    if (s.measureOut) {
        SearchResult& stage = s.results.back();
        for (const TryResult& result : results) {
            if (result.id == *s.measureOut) stage.tried[*stage.chosen].quality.seen = result.candidate.quality.seen;
        }
        s.measureOut.reset();
        return;
    }
    if (s.probesOut) {
        s.probesOut = false;
        for (DitherProbe& probe : s.probes) recordProbe(probe, s.goalAt(probe.dither), results);
        return;
    }
    s.stages.back().record(std::move(results));
}

SearchResult SearchPlan::choose() {
    State& s = *state_;
    if (s.budget) return s.budget->choose();
    if (s.results.size() < s.stages.size()) s.results.push_back(s.stages.back().choose());
    if (s.results.size() == 1 && !choosesDither(s.goal)) return s.results.front();
    SearchResult all = s.combined();
    for (const DitherProbe& probe : s.probes) {
        if (!probe.searched) all.skippedDithers.push_back({.dither = probe.dither, .predicted = probe.predicted});
    }
    const std::size_t taken = chooseDitherTrial(all.ditherTrials, all.tried, s.bestSsim());
    SearchResult& stage = s.results[taken];
    all.minSsim = stage.minSsim;
    all.maxBanding = stage.maxBanding;
    all.chosen = all.ditherTrials[taken].chosen;
    all.goalMet = stage.goalMet;
    all.palette = stage.palette;
    all.indices = stage.indices;
    return all;
}

}  // namespace lumacoil::photo
