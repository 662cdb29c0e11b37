#include "photo/setting_search.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cmath>
#include <limits>
#include <exception>
#include <span>
#include <system_error>
#include <thread>
#include <cstdlib>

#include "photo/background_bars.hpp"
#include "photo/whole_blocks.hpp"
#include "photo/viewer_program.hpp"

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
// remaps all through the grid under --max-bytes chose files of the same SSIM, within 0.0005 on
// the bench photos, at a third more time.)
constexpr double kSsimAwareShares[] = {0.3, 0.45, 0.6, 0.8, 1.1, 1.6};
// On the bench photos a third round gains at most 0.0006 SSIM for a third more time.
constexpr int kSsimAwareRounds = 2;
// The price of the rounds before the last, as a share of the base: each try of the sweep then
// costs one remap, the palette's move and the weights being made once for all of them. On the
// bench photos that gave files of the same SSIM (by default within 0.2 % of the bytes, under
// --max-bytes within 0.0022 of the SSIM) as rounds at each try's own price.
constexpr double kSsimAwareLeadShare = 0.6;
constexpr double kLeastSsimAwareBase = 10;
// A budget of at most this share of the uncompressed file is tight: its SSIM-aware remaps put
// colour first (SsimAwareRemap::colourFirst), with this colour guard. On the bench photos at a
// quarter of the file that takes the colour difference (CIEDE2000 after a blur of 2 pixels)
// from 1.24 to 1.03 for 0.003 of SSIM; at half and at 62 % of it, where the runs cost colour
// less (1.02 and 0.96), it would take 0.2 off that for 0.0055 of SSIM, which is what those
// budgets are spent on. With colour first the guard aims at the nearest entry in CIELAB, and
// more of it than this takes SSIM and gains no colour (0.3: 0.007 of SSIM less, 0.03 of colour
// more).
constexpr double kTightBudgetShare = 1.0 / 3;
constexpr double kColourFirstGuard = 0.1;
// Colour first makes the same bytes at about this share of the price the plain SSIM-aware remap
// and the cheapest one need (0.6 to 0.65 on the bench photos at a quarter of the file), so its
// sweep around the grid's price is taken that much lower.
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

bool fits(const SearchGoal& goal, const Candidate& c) { return !goal.maxBytes || c.bytes <= *goal.maxBytes; }

bool relativeGoal(const SearchGoal& goal) {
    return !goal.minSsim && (goal.qualityLoss || !goal.maxBytes);
}

// What a candidate must reach to count as good enough, once known: with --min-ssim that SSIM;
// for the relative goal the best's SSIM less the loss allowed, and no more banding than
// max(kVisibleBanding, the best's + kBandingMargin); with only --max-bytes, nothing.
struct Aim {
    bool qualityAsked = false;
    double minSsim = 0;
    double maxBanding = std::numeric_limits<double>::infinity();
};

Aim aimOf(const SearchGoal& goal, const std::optional<PictureQuality>& best) {
    if (goal.minSsim) return {.qualityAsked = true, .minSsim = *goal.minSsim};
    if (!relativeGoal(goal) || !best) return {};
    return {.qualityAsked = true,
            .minSsim = best->ssim - goal.qualityLoss.value_or(kDefaultQualityLoss),
            .maxBanding = std::max(kVisibleBanding, best->banding + kBandingMargin)};
}

bool reaches(const Aim& aim, const Candidate& c) {
    return c.quality.ssim >= aim.minSsim && c.quality.banding <= aim.maxBanding;
}

// Past the goal: a higher byte price (or tolerance) gives a smaller file and a worse picture,
// so what comes after a candidate that falls short (and fits) could not be chosen; with only
// a size asked for, nothing after the first that fits could be better.
bool beyondGoal(const SearchGoal& goal, const Aim& aim, const Candidate& c) {
    return aim.qualityAsked ? !reaches(aim, c) && fits(goal, c) : fits(goal, c);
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

// The goal's choice among every candidate kept (see the header).
SearchResult chooseAmong(const SearchGoal& goal, const Aim& aim, const std::vector<Sweep>& sweeps) {
    SearchResult result;
    std::vector<const TryResult*> where;
    for (const Sweep& sweep : sweeps) {
        for (const TryResult& kept : sweep.kept) {
            result.tried.push_back(kept.candidate);
            where.push_back(&kept);
        }
    }
    std::optional<std::size_t> smallestReaching;
    std::optional<std::size_t> sharpest;
    for (std::size_t i = 0; i < result.tried.size(); ++i) {
        const Candidate& c = result.tried[i];
        if (!fits(goal, c)) continue;
        if (reaches(aim, c) && (!smallestReaching || c.bytes < result.tried[*smallestReaching].bytes)) {
            smallestReaching = i;
        }
        if (!sharpest || c.quality.ssim > result.tried[*sharpest].quality.ssim) sharpest = i;
    }
    // Of files within 1 % of the smallest that reach the goal, the sharpest: a few bytes
    // more for a visibly better picture.
    if (smallestReaching) {
        const std::size_t near = result.tried[*smallestReaching].bytes * 101 / 100;
        for (std::size_t i = 0; i < result.tried.size(); ++i) {
            const Candidate& c = result.tried[i];
            if (fits(goal, c) && reaches(aim, c) && c.bytes <= near &&
                c.quality.ssim > result.tried[*smallestReaching].quality.ssim) {
                smallestReaching = i;
            }
        }
    }
    if (aim.qualityAsked && smallestReaching) {
        result.chosen = smallestReaching;
        result.goalMet = true;
    } else {
        result.chosen = sharpest;
        result.goalMet = sharpest.has_value() && !aim.qualityAsked;
    }
    if (aim.qualityAsked) {
        result.minSsim = aim.minSsim;
        if (std::isfinite(aim.maxBanding)) result.maxBanding = aim.maxBanding;
    }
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
    // Up to the prices at which 128 colours fit a quarter of the uncompressed file (on the
    // bench photos 240 to 350): short of them the grid found nothing under such a budget, and
    // the fallback's sweeps of few colours cost more than these two steps.
    static constexpr double kPrices[] = {0, 10, 15, 20, 25, 30, 40, 50, 65, 80, 100, 130, 170, 240, 350, 500};
    static constexpr double kTolerances[] = {0, 1, 1.5, 2, 2.5, 3, 4, 5, 6.5, 8, 10, 13, 17, 24};
    return methodsFrom(dither == 0 ? std::span<const double>(kPrices) : std::span<const double>(kTolerances), dither);
}

// Each value is made by the first try that asks for it, outside the lock, so that other
// values are made meanwhile; a failure reaches every try that waits for it.
template <typename Key, typename Value, typename Make>
const Value& PaletteStore::madeOnce(std::map<Key, std::shared_future<std::shared_ptr<const Value>>>& made,
                                    const Key& key, Make make) {
    std::promise<std::shared_ptr<const Value>> making;
    std::shared_future<std::shared_ptr<const Value>> value;
    bool mine = false;
    {
        const std::lock_guard lock(mutex_);
        auto found = made.find(key);
        if (found == made.end()) {
            found = made.emplace(key, making.get_future().share()).first;
            mine = true;
        }
        value = found->second;
    }
    if (mine) {
        try {
            making.set_value(std::make_shared<const Value>(make()));
        } catch (...) {
            making.set_exception(std::current_exception());
        }
    }
    return *value.get();
}

bool PaletteStore::holds(int colours) {
    const std::lock_guard lock(mutex_);
    return entries_.contains(colours);
}

const PaletteStore::Entry& PaletteStore::forTry(const Try& attempt) {
    return madeOnce(entries_, attempt.colours, [&] {
        Entry made;
        made.palette = proposePalette(frame_, attempt.colours, attempt.hasBars, attempt.background);
        made.nearest = nearestColours(frame_, made.palette);
        return made;
    });
}

const SsimAwareLead& PaletteStore::ssimAwareLead(const Try& attempt, const SsimAwareRemap& method) {
    const Entry& entry = forTry(attempt);
    const LeadKey key{attempt.colours, method.rounds, method.colourGuard, method.colourFirst,
                      method.leadPrice.value_or(method.bytePrice)};
    return madeOnce(leads_, key, [&] { return photo::ssimAwareLead(frame_, entry.palette, method, entry.nearest); });
}

TryResult runTry(const Frame& frame, const Try& attempt, PaletteStore& palettes) {
    const PaletteStore::Entry& entry = palettes.forTry(attempt);
    TryResult result;
    result.id = attempt.id;
    Candidate& c = result.candidate;
    c.colours = attempt.colours;
    c.paletteSize = entry.palette.colours.size();
    c.remap = attempt.remap;
    const auto* ssimAware = std::get_if<SsimAwareRemap>(&attempt.remap);
    Remapped remapped = ssimAware != nullptr && ssimAware->rounds > 0
                            ? ssimAwareRemap(frame, entry.palette, *ssimAware, entry.nearest,
                                             palettes.ssimAwareLead(attempt, *ssimAware))
                            : remapFrame(frame, entry.palette, attempt.remap, entry.nearest);
    result.palette = std::move(remapped.palette);
    result.indices = std::move(remapped.indices);
    if (attempt.blocks) makeBlocksWhole(result.indices, frame.width, *attempt.blocks);
    if (attempt.hasBars) {
        keepBarsOnTheBackground(result.palette, result.indices, frame.width, attempt.area, attempt.background);
    }
    if (attempt.prepare) static_cast<void>(palettes.ssimAwareLead(attempt, *attempt.prepare));
    const std::size_t compressed = compressedViewerSize(result.indices);
    c.compressed = compressed < kUncompressedViewerSize;
    c.bytes = std::min(compressed, kUncompressedViewerSize);
    c.quality = palettes.qualityReference(attempt.area)
                    .measure(shownFrame(result.palette, result.indices, frame.width, frame.height));
    return result;
}

const QualityReference& PaletteStore::qualityReference(const PictureArea& area) {
    const std::lock_guard lock(mutex_);
    for (const auto& [made, reference] : references_) {
        if (made == area) return *reference;
    }
    references_.emplace_back(area, std::make_unique<const QualityReference>(frame_, area));
    return *references_.back().second;
}

struct SearchPlan::State {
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
    // which a smaller palette with every colour coded does better (on the bench photos the
    // sweep was never chosen, and it took half the search's time). Under a tight budget no
    // count is tried that leaves colours without an escape code (more than 128): on the bench
    // photos at a quarter of the file none of them was chosen, and their sweeps, walked to the
    // grid's highest prices, took a quarter of the search's processor time.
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
            // Of the SSIM-aware sweeps, only the most promising: on the bench photos refining
            // the other never gave the chosen file, and its tries made the round more than the
            // cores of this machine run at once.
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
    // to the cheapest remap, so that --colours 256 --min-ssim 1 stays the plain remap to 256
    // colours, the best the relative goal measures against. With only a size asked for, the
    // cheapest remap's grid is not refined: the SSIM-aware remap's files, more SSIM for the
    // bytes, are chosen, and its sweep finds them from the grid's choice as well.
    bool ssimAwareFollows() const { return goal.dither == 0 && (relativeGoal(goal) || goal.maxBytes); }
    static bool ssimAware(const Sweep& sweep) { return std::holds_alternative<SsimAwareRemap>(sweep.steps.front()); }

    // For the relative goal the grid's choice is at the least base price on photos (always, on
    // the bench photos), so the SSIM-aware sweep's rounds before the last are made ahead at
    // that base for each colour count of the grid, by the try that makes its palette: in the
    // grid's round the others wait for the slowest palette anyway, and the sweep's round then
    // costs one remap a try (for a 12-megapixel JPEG 43 to 55 ms instead of 85 to 95). The
    // leads of the counts that are not swept are work thrown away. At another base they are
    // made in the sweep's round, as under a size.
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
        // colours than the cheapest one needs (by default on the bench photos a file 2 to 5 %
        // smaller, with 32 or 64 colours fewer). Not under a tight budget, where the runs'
        // bytes are what the colours are spent on: on the bench photos at a quarter of the
        // file the grid's own count (128) was chosen, and the smaller one's sweep took a
        // fifth of the search's processor time.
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

    bool anyFits() const {
        return std::any_of(sweeps.begin(), sweeps.end(), [&](const Sweep& s) {
            return std::any_of(s.kept.begin(), s.kept.end(), [&](const TryResult& r) { return fits(goal, r.candidate); });
        });
    }
};

SearchPlan::SearchPlan(const SearchGoal& goal) : state_(std::make_unique<State>()) {
    state_->goal = goal;
    state_->startGrid();
    state_->aim = aimOf(goal, std::nullopt);
}

SearchPlan::~SearchPlan() = default;
SearchPlan::SearchPlan(SearchPlan&&) noexcept = default;
SearchPlan& SearchPlan::operator=(SearchPlan&&) noexcept = default;

std::vector<Try> SearchPlan::nextTries() {
    State& s = *state_;
    std::vector<Try> tries;
    const bool walking = std::any_of(s.sweeps.begin(), s.sweeps.end(),
                                     [](const Sweep& sweep) { return sweep.phase == Sweep::Phase::Grid; });
    if (!walking) s.chooseWhatToRefine();
    // A relative goal needs the best first. The grid's first round does not depend on it (only
    // what is made of its results does), so it goes in the same round; the best is the 256-colour
    // sweep's first step when the goal allows 256 colours, else a try of its own.
    const bool bestFirst = relativeGoal(s.goal) && !s.bestId;
    if (bestFirst && (s.sweeps.empty() || s.sweeps.front().colours != State::kBestColours)) {
        tries.push_back(s.tryOf(SIZE_MAX, State::kBestColours, s.plainMethod()));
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
    // refinement: from the grid's choice, they find on the bench photos the files they find
    // from the refined one (by default within 0.5 % of the bytes), a round earlier.
    if (!walking && s.ssimAwareFollows() && !s.ssimAwareAdded && s.addSsimAwareSweeps()) {
        for (std::size_t i = 0; i < s.sweeps.size(); ++i) {
            if (s.ssimAware(s.sweeps[i])) s.giveGridTries(i, tries);
        }
    }
    return tries;
}

void SearchPlan::record(std::vector<TryResult> results) {
    State& s = *state_;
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

SearchResult SearchPlan::choose() {
    SearchResult result = chooseAmong(state_->goal, state_->aim, state_->sweeps);
    result.best = state_->best;
    return result;
}

namespace {

// The memory the tries running at once may take: the remap's way back (a byte per colour it
// weighs at each pixel, at most kMostColoursWeighed) and kTryBytesPerPixel more; a try waits
// until what is running leaves room for it, so that a search of 256 colours on a machine of
// many cores stays within its budget. It lets a round of SSIM-aware tries (up to 20 of
// 64,000 pixels) run at once, as there are cores for them: their rounds are what the search
// waits for. (A default conversion of the astronaut then peaks at about 110 MB.)
constexpr std::size_t kRemapMemoryBudget = std::size_t{256} << 20;
// What a try takes per pixel besides that: the SSIM-aware remap's sums and bounds, the scores.
constexpr std::size_t kTryBytesPerPixel = 160;

class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t total) : left_(total), total_(total) {}
    void take(std::size_t bytes) {
        bytes = std::min(bytes, total_);
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return left_ >= bytes; });
        left_ -= bytes;
    }
    void give(std::size_t bytes) {
        {
            const std::lock_guard lock(mutex_);
            left_ += std::min(bytes, total_);
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t left_;
    std::size_t total_;
};

// The order a round's tries are taken in: first those that make a palette, the most colours
// (the longest) first; then those whose palette is made, the SSIM-aware ones (several cheapest
// remaps' time each) first, so that the cheap ones fill the threads left over instead of keeping
// a long one waiting for a thread at the end; last those that wait for a palette made in this
// round, the fewest colours (the soonest made) first, so that no thread waits on a long
// palette while another's tries could run.
std::vector<std::size_t> runOrder(const std::vector<Try>& tries, PaletteStore& palettes) {
    enum Rank { kMakesPalette, kSsimAware, kCheap, kWaitsForPalette };
    std::vector<Rank> ranks(tries.size());
    for (std::size_t i = 0; i < tries.size(); ++i) {
        const Try& attempt = tries[i];
        const bool first = std::none_of(tries.begin(), tries.begin() + std::ptrdiff_t(i),
                                        [&](const Try& earlier) { return earlier.colours == attempt.colours; });
        if (palettes.holds(attempt.colours)) {
            ranks[i] = std::holds_alternative<SsimAwareRemap>(attempt.remap) ? kSsimAware : kCheap;
        } else {
            ranks[i] = first ? kMakesPalette : kWaitsForPalette;
        }
    }
    std::vector<std::size_t> order(tries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
        if (ranks[a] == kMakesPalette) return tries[a].colours > tries[b].colours;
        if (ranks[a] == kWaitsForPalette) return tries[a].colours < tries[b].colours;
        return false;
    });
    return order;
}

// Runs one round's tries on up to `threads` threads; the first failure is thrown once all
// have stopped.
std::vector<TryResult> runRound(const Frame& frame, const std::vector<Try>& tries, PaletteStore& palettes,
                                unsigned threads) {
    std::vector<TryResult> results(tries.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    MemoryBudget budget(kRemapMemoryBudget);
    const std::vector<std::size_t> order = runOrder(tries, palettes);
    auto work = [&] {
        for (std::size_t k = next++; k < tries.size(); k = next++) {
            const std::size_t i = order[k];
            const std::size_t weighed = std::min<std::size_t>(std::size_t(std::max(tries[i].colours, 0)), kMostColoursWeighed);
            const std::size_t needs = frame.pixelCount() * (weighed + kTryBytesPerPixel);
            budget.take(needs);
            try {
                results[i] = runTry(frame, tries[i], palettes);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                next = tries.size();
            }
            budget.give(needs);
        }
    };
    const std::size_t helpers = std::min<std::size_t>(threads, tries.size()) - 1;
    std::vector<std::thread> running;
    try {
        for (std::size_t k = 0; k < helpers; ++k) running.emplace_back(work);
    } catch (const std::system_error&) {
        // No thread to spare: those started and this one do the work.
    }
    work();
    for (std::thread& t : running) t.join();
    if (failure) std::rethrow_exception(failure);
    return results;
}

}  // namespace

SearchResult searchSettings(const Frame& frame, const SearchGoal& goal, unsigned threads) {
    if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
    SearchPlan plan(goal);
    PaletteStore palettes(frame);
    for (std::vector<Try> tries = plan.nextTries(); !tries.empty(); tries = plan.nextTries()) {
        plan.record(runRound(frame, tries, palettes, threads));
    }
    return plan.choose();
}

}  // namespace lumacoil::photo
