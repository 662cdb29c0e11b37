/*
 * Turns a search goal into limits on SSIM and banding, then picks a candidate by them. aimOf
 * derives the limits, reaches and fits test one candidate against them and against the size limit,
 * and chooseCandidate applies both tests to the whole list. The dither functions then compare the
 * choices of several such searches by their visible artefacts. The functions keep no state, and a
 * choice is an index into the span passed in.
 */
#include "photo/search/search_goal.hpp"

#include <algorithm>
#include <cmath>

namespace lumacoil::photo {

bool fits(const SearchGoal& goal, const Candidate& c) { return !goal.maxBytes || c.bytes <= *goal.maxBytes; }

bool relativeGoal(const SearchGoal& goal) {
    return !goal.minSsim && (goal.qualityLoss || !goal.maxBytes);
}

Aim aimOf(const SearchGoal& goal, const std::optional<PictureQuality>& best) {
    if (goal.minSsim) return {.qualityAsked = true, .minSsim = *goal.minSsim};
    // Until the best is known, a relative goal asks for no quality, so beyondGoal then tests the
    // size alone.
    if (!relativeGoal(goal) || !best) return {};
    return {.qualityAsked = true,
            .minSsim = best->ssim - goal.qualityLoss.value_or(kDefaultQualityLoss),
            .maxBanding = std::max(kVisibleBanding, best->banding + kBandingMargin)};
}

bool reaches(const Aim& aim, const Candidate& c) {
    return c.quality.ssim >= aim.minSsim && c.quality.banding <= aim.maxBanding;
}

// With quality asked, a file over the size limit is not beyond the goal, since a later, smaller
// one may still fit and reach it.
bool beyondGoal(const SearchGoal& goal, const Aim& aim, const Candidate& c) {
    return aim.qualityAsked ? !reaches(aim, c) && fits(goal, c) : fits(goal, c);
}

Choice chooseCandidate(const SearchGoal& goal, const Aim& aim, std::span<const Candidate> candidates) {
    std::optional<std::size_t> smallestReaching;
    std::optional<std::size_t> sharpest;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Candidate& c = candidates[i];
        if (!fits(goal, c)) continue;
        if (reaches(aim, c) && (!smallestReaching || c.bytes < candidates[*smallestReaching].bytes)) {
            smallestReaching = i;
        }
        if (!sharpest || c.quality.ssim > candidates[*sharpest].quality.ssim) sharpest = i;
    }
    if (smallestReaching) {
        // The limit is worked out once, so taking a sharper file below cannot widen it. The
        // division rounds down: 1000 bytes allow 1010, but 99 allow only 99.
        const std::size_t near = candidates[*smallestReaching].bytes * (100 + kSharperWithinPercent) / 100;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Candidate& c = candidates[i];
            if (fits(goal, c) && reaches(aim, c) && c.bytes <= near &&
                c.quality.ssim > candidates[*smallestReaching].quality.ssim) {
                smallestReaching = i;
            }
        }
    }
    Choice choice;
    if (aim.qualityAsked && smallestReaching) {
        choice.chosen = smallestReaching;
        choice.goalMet = true;
    } else {
        // Either no quality was asked, or no fitting file reaches it; the latter still gives a
        // choice, with goalMet false.
        choice.chosen = sharpest;
        choice.goalMet = sharpest.has_value() && !aim.qualityAsked;
    }
    if (aim.qualityAsked) {
        choice.minSsim = aim.minSsim;
        if (std::isfinite(aim.maxBanding)) choice.maxBanding = aim.maxBanding;
    }
    return choice;
}

bool choosesDither(const SearchGoal& goal) {
    return goal.chooseDither && goal.dither == 0 && relativeGoal(goal) && !goal.maxBytes;
}

bool sharpEnough(const DitherTrial& t, std::span<const Candidate> tried, double bestSsim) {
    return t.chosen && (t.dither == 0 || tried[*t.chosen].quality.ssim >= bestSsim - kDitherSsimLoss);
}

bool looksSmooth(const Candidate& c) { return c.quality.seen.total() <= kVisibleArtefacts; }

// With a fewest of 2.0 the limit is 3.0; with 0.2 it is kVisibleArtefacts, 1.5. When no trial is
// sharp enough it is infinite.
double ditherArtefactLimit(std::span<const DitherTrial> trials, std::span<const Candidate> tried, double bestSsim) {
    double fewest = std::numeric_limits<double>::infinity();
    for (const DitherTrial& t : trials) {
        if (sharpEnough(t, tried, bestSsim)) fewest = std::min(fewest, tried[*t.chosen].quality.seen.total());
    }
    return std::max(kVisibleArtefacts, fewest + kArtefactMargin);
}

std::size_t chooseDitherTrial(std::span<const DitherTrial> trials, std::span<const Candidate> tried, double bestSsim) {
    const double limit = ditherArtefactLimit(trials, tried, bestSsim);
    auto seen = [&](std::size_t i) { return tried[*trials[i].chosen].quality.seen.total(); };
    std::size_t taken = 0;
    while (taken < trials.size() && !(sharpEnough(trials[taken], tried, bestSsim) && seen(taken) <= limit)) ++taken;
    if (taken == trials.size()) return 0;
    // A stronger dither whose file is no larger and looks better is taken instead.
    for (std::size_t i = taken + 1; i < trials.size(); ++i) {
        const bool noLarger = tried[*trials[i].chosen].bytes <= tried[*trials[taken].chosen].bytes;
        // Each later trial is compared with the one taken so far, and equal artefacts keep the
        // earlier one.
        if (sharpEnough(trials[i], tried, bestSsim) && noLarger && seen(i) < seen(taken)) {
            taken = i;
        }
    }
    return taken;
}

}  // namespace lumacoil::photo
