#include "photo/remap/least_cost_path.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "codec/scan_path.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil::photo {

namespace {

// The cheapest mapping by dynamic programming over the pixels in stream order, rows joined,
// with the bytes counted exactly as the encoder writes them (codec/encoder.hpp's cycle). Each
// pixel's state is its colour and where it stands in the stretch of that colour:
//   Carried  the stretch's first pixel went out as the literal after a pair, or a run of 253
//            has just been written: 1 byte, and the next pixel of the colour starts afresh;
//   First    a stretch's first pixel, where the cycle starts afresh: 1 byte (a literal or the
//            escape code of a run);
//   Pair     the stretch so far is a pair, or a run of 3k + 2: the count byte is paid, and if
//            the next pixel is of another colour it goes out as a literal whatever it is;
//   Triple   a run of 3k, open;
//   Beyond   a run of 3k + 1, open;
//   Tail     at the picture's last three pixels, where no pair or triple starts: a run open
//            there takes one more pixel and is written, and each pixel after it is a literal.
// A colour without an escape code is a literal at every pixel (First, from any state). The
// runs' lengths are counted along the cheapest path into each state, so that a run of 253 is
// written and the next pixel starts afresh; two paths of one colour and state whose runs are
// of different lengths keep the cheaper, which is exact for runs shorter than 253.
// Add the colour error, divided by the byte price, and the path of least cost is the remap.
enum State : std::uint8_t { kCarried, kFirst, kPair, kTriple, kBeyond, kTail, kStates };

// For each colour at each pixel, where its states came from, one bit or two each.
constexpr unsigned kCarriedFromWrap = 1;      // else from another colour's Pair
constexpr unsigned kFirstFromOwnCarried = 2;  // else from another colour's state that forces nothing
constexpr unsigned kPairFromBeyond = 4;       // else from its own First
constexpr unsigned kTailShift = 3;            // 2 bits: 0 from First, 1 Triple, 2 Tail

// The cheapest state of a kind over the colours, and the cheapest of another colour.
struct Cheapest {
    float cost;
    std::uint32_t state;  // colour * kStates + state
    float secondCost;
    std::uint32_t secondState;
};

constexpr float kNever = std::numeric_limits<float>::infinity();

// The colours each pixel may take. A colour is worth keeping in the search only if its error
// is within kCandidateBand bytes' worth of the nearest colour's: giving the pixel its nearest
// colour instead costs a few bytes at most (a run split in two with a literal between, and the
// pair rule moving the next stretch by a pixel), so a colour further off would not be cheaper
// but in contrived streams. The dynamic programme then works on the few colours near each
// pixel instead of the whole palette, and at a price of 0 only on the nearest.
constexpr float kCandidateBand = 4;
// A band halved this often is a millionth of itself: nothing, for a choice between colours.
constexpr int kMostHalvings = 20;

// Eight flags of 0 or 1, a byte each, as the bits of one byte: each flag's bit lands in the top
// byte of the product, and no two sums carry into each other.
constexpr unsigned nearMask(std::uint64_t flags) {
    return static_cast<unsigned>((flags * 0x0102040810204080ULL) >> 56);
}
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
// For each byte of flags, the places of its set bits in order, a byte each, from the lowest.
constexpr std::array<std::uint64_t, 256> kNearColours = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned at = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((mask >> bit & 1U) != 0) table[mask] |= std::uint64_t{bit} << (8 * at++);
        }
    }
    return table;
}();

struct Candidates {
    std::vector<std::uint8_t> colour;  // each pixel's, in colour order, pixel after pixel
    std::vector<std::uint32_t> start;  // where each pixel's begin; one more for the end
};

// The palette's shown colours in single precision, a channel an array, as the programme's
// loops read them.
struct ShownChannels {
    std::vector<float> red, green, blue;
    explicit ShownChannels(const DacPalette& palette)
        : red(palette.colours.size()), green(palette.colours.size()), blue(palette.colours.size()) {
        for (std::size_t c = 0; c < red.size(); ++c) {
            const Rgb shown = palette.shown(c);
            red[c] = static_cast<float>(shown.red);
            green[c] = static_cast<float>(shown.green);
            blue[c] = static_cast<float>(shown.blue);
        }
    }
};

[[gnu::always_inline]] inline Candidates candidatesOn(std::span<const PixelTarget> targets,
                                                      const ShownChannels& shown, float perByte) {
    const std::size_t colours = shown.red.size();
    const float* red = shown.red.data();
    const float* green = shown.green.data();
    const float* blue = shown.blue.data();
    std::vector<float> error(colours);
    // Whether each colour is near the pixel, in whole groups of eight (those past the palette never).
    std::vector<std::uint8_t> keep((colours + 7) / 8 * 8, 0);
    Candidates found;
    found.start.resize(targets.size() + 1);
    // Grown as needed, each pixel's colours written in full before they are counted.
    std::size_t taken = 0;
    found.colour.resize(targets.size() * 4 + colours);
    const float band = perByte * kCandidateBand;
    for (std::size_t p = 0; p < targets.size(); ++p) {
        const PixelTarget& target = targets[p];
        found.start[p] = static_cast<std::uint32_t>(taken);
        const float r = target.red, g = target.green, b = target.blue;
        const float wr = target.redWeight, wg = target.greenWeight, wb = target.blueWeight;
        float* __restrict err = error.data();
        float least = kNever;
        // Each colour's error and the least of them in one pass. GCC vectorises the minimum as
        // asked; clang only under fast-math, and fails the build where it is asked to but cannot.
#if !defined(__clang__)
#pragma omp simd reduction(min : least)
#endif
        for (std::size_t c = 0; c < colours; ++c) {
            const float dr = r - red[c], dg = g - green[c], db = b - blue[c];
            const float e = wr * dr * dr + wg * dg * dg + wb * db * db;
            err[c] = e;
            least = e < least ? e : least;
        }
        // Room for every colour, in whole groups of eight, after those taken so far.
        if (found.colour.size() < taken + keep.size()) {
            found.colour.resize(std::max(2 * found.colour.size(), taken + keep.size()));
        }
        // The colours in the band, narrowed by halves while more than kMostColoursWeighed lie in
        // it (a palette crowded near the pixel's colour, at a high price), eight at a time, most
        // of which have none near the pixel. Where a band of next to nothing still holds more
        // (colours all as near, as with weights of 0), the first of them are kept: any is as good.
        std::uint8_t* __restrict near = keep.data();
        std::size_t count = 0;
        for (int halvings = 0;; ++halvings) {
            const float within = std::ldexp(band, -halvings);
            const float limit = least + within;
#pragma omp simd
            for (std::size_t c = 0; c < colours; ++c) near[c] = err[c] <= limit ? 1 : 0;
            count = 0;
            for (std::size_t group = 0; group < colours; group += 8) {
                std::uint64_t flags = 0;
                std::memcpy(&flags, near + group, sizeof flags);
                if (flags == 0) continue;
                // The group's near colours, eight bytes written at once and as many kept as are
                // near: no branch to mispredict.
                const unsigned mask = nearMask(flags);
                const std::uint64_t colourBytes = kNearColours[mask] + group * kEveryByte;
                std::memcpy(found.colour.data() + taken + count, &colourBytes, sizeof colourBytes);
                count += static_cast<std::size_t>(std::popcount(mask));
            }
            if (count <= kMostColoursWeighed) break;
            if (!(within > 0) || halvings == kMostHalvings) {
                count = kMostColoursWeighed;
                break;
            }
        }
        // The programme needs a colour at every pixel; a target no error can be measured
        // against (not a number) takes the first.
        if (count == 0) found.colour[taken + count++] = 0;
        taken += count;
    }
    found.colour.resize(taken);
    found.start.back() = static_cast<std::uint32_t>(taken);
    return found;
}

// The way back from the cheapest final state, the first in order of colour then state among
// equals, through the states each one came from.
[[gnu::always_inline]] inline Indices wayBack(const std::array<std::vector<float>, kStates>& costs,
                                              const std::vector<std::uint32_t>& seen,
                                              const std::vector<std::uint8_t>& from,
                                              const std::vector<Cheapest>& pairBefore,
                                              const std::vector<Cheapest>& otherBefore, const Candidates& candidates,
                                              const std::vector<bool>& runCoded, std::size_t colours,
                                              std::size_t pixelCount) {
    Indices indices(pixelCount);
    if (pixelCount == 0) return indices;
    std::size_t colour = 0;
    std::uint32_t state = 0;
    float least = kNever;
    for (std::size_t c = 0; c < colours; ++c) {
        if (seen[c] != pixelCount) continue;  // no candidate at the last pixel
        for (std::uint32_t s = 0; s < kStates; ++s) {
            if (costs[s][c] < least) {
                least = costs[s][c];
                colour = c;
                state = s;
            }
        }
    }
    for (std::size_t p = pixelCount; p-- > 0;) {
        const std::size_t c = colour;
        indices[p] = static_cast<std::uint8_t>(c);
        if (p == 0) break;
        const std::uint8_t* first = candidates.colour.data() + candidates.start[p];
        const std::uint8_t* last = candidates.colour.data() + candidates.start[p + 1];
        const std::uint8_t bits = from[static_cast<std::size_t>(std::lower_bound(first, last, c) - candidates.colour.data())];
        const Cheapest& pairs = pairBefore[p];
        const Cheapest& rest = otherBefore[p];
        // The cheapest state of a kind before, of another colour than this one.
        const auto another = [c](const Cheapest& found) {
            return found.state / kStates == c ? found.secondState : found.state;
        };
        std::uint32_t before = 0;
        if (!runCoded[c]) {
            before = rest.cost <= pairs.cost ? rest.state : pairs.state;
        } else {
            switch (state) {
                case kCarried:
                    before = (bits & kCarriedFromWrap) != 0 ? std::uint32_t(c * kStates + kTriple) : another(pairs);
                    break;
                case kFirst:
                    before = (bits & kFirstFromOwnCarried) != 0 ? std::uint32_t(c * kStates + kCarried) : another(rest);
                    break;
                case kPair:
                    before = std::uint32_t(c * kStates + ((bits & kPairFromBeyond) != 0 ? kBeyond : kFirst));
                    break;
                case kTriple: before = std::uint32_t(c * kStates + kPair); break;
                case kBeyond: before = std::uint32_t(c * kStates + kTriple); break;
                default: {
                    const unsigned tailFrom = bits >> kTailShift & 3U;
                    before = std::uint32_t(c * kStates + (tailFrom == 0 ? kFirst : tailFrom == 1 ? kTriple : kTail));
                    break;
                }
            }
        }
        colour = before / kStates;
        state = before % kStates;
    }
    return indices;
}

// Inlined into a copy for each instruction set (below), so that its loops run on the widest
// vectors the processor has. Its pixel loop stays in one piece: split into functions (each
// inlined) it ran measurably slower (docs/benchmarks.md), and it is the search's hottest code.
[[gnu::always_inline]] inline Indices leastCostPathOn(std::span<const PixelTarget> targets,
                                                      const ShownChannels& channels,
                                                      const std::vector<bool>& runCoded, double bytePrice) {
    const std::size_t pixelCount = targets.size();
    const std::size_t colours = channels.red.size();
    const float perByte = static_cast<float>(bytePrice);
    const Candidates candidates = candidatesOn(targets, channels, perByte);
    // The costs of the paths into each state, relative to the cheapest path to the pixel
    // before (so that a float keeps the differences of one byte on the last pixel of a large
    // frame), by colour, for the pixel before and this one. A colour's are only those of a
    // pixel where it was a candidate: `seen` holds that pixel's number + 1, so that the old
    // values of colours that are no candidate now need no clearing.
    std::array<std::vector<float>, kStates> costs, nextCosts;
    for (auto& c : costs) c.assign(colours, kNever);
    for (auto& c : nextCosts) c.assign(colours, kNever);
    // The length of the run along the path into Pair, Triple and Beyond.
    std::array<std::vector<std::int32_t>, 3> runs, nextRuns;
    for (auto& r : runs) r.assign(colours, 0);
    for (auto& r : nextRuns) r.assign(colours, 0);
    std::vector<std::uint32_t> seen(colours, 0);
    std::vector<float> uncoded(colours);
    for (std::size_t c = 0; c < colours; ++c) uncoded[c] = runCoded[c] ? 0.0F : kNever;
    std::vector<std::uint8_t> from(candidates.colour.size());
    // Per pixel: the cheapest states of the pixel before, after a pair and otherwise.
    std::vector<Cheapest> pairBefore(pixelCount), otherBefore(pixelCount);

    for (std::size_t p = 0; p < pixelCount; ++p) {
        const PixelTarget& target = targets[p];
        const std::uint32_t begin = candidates.start[p], end = candidates.start[p + 1];
        const std::uint32_t beforeBegin = p == 0 ? 0 : candidates.start[p - 1];
        // The cheapest pair and the cheapest other state, and the cheapest of another colour,
        // over the colours the pixel before could take.
        Cheapest pairs{kNever, 0, kNever, 0};
        Cheapest rest{kNever, 0, kNever, 0};
        const auto take = [](Cheapest& found, float value, std::uint32_t c) {
            if (value < found.cost) {
                found.secondCost = found.cost;
                found.secondState = found.state;
                found.cost = value;
                found.state = c;
            } else if (value < found.secondCost) {
                found.secondCost = value;
                found.secondState = c;
            }
        };
        for (std::uint32_t k = beforeBegin; p > 0 && k < begin; ++k) {
            const std::uint32_t c = candidates.colour[k];
            const float other = std::min(std::min(std::min(costs[kCarried][c], costs[kFirst][c]),
                                                  std::min(costs[kTriple][c], costs[kBeyond][c])),
                                         costs[kTail][c]);
            take(pairs, costs[kPair][c], c);
            take(rest, other, c);
        }
        // Before the first pixel: one path, of no colour, that costs nothing.
        const float start = p == 0 ? 0.0F : kNever;
        const float anyCost = std::min({pairs.cost, rest.cost, start});
        // Every new cost less the cheapest old one, as said above.
        const float shift = anyCost;
        // For the way back: the states themselves, the first kind among equals.
        const auto stateOf = [&](std::uint32_t c, bool isPair) {
            if (isPair) return c * kStates + kPair;
            std::uint32_t kind = kCarried;
            for (const std::uint32_t k : {kFirst, kTriple, kBeyond, kTail}) {
                if (costs[k][c] < costs[kind][c]) kind = k;
            }
            return c * kStates + kind;
        };
        pairBefore[p] = {pairs.cost, stateOf(pairs.state, true), pairs.secondCost, stateOf(pairs.secondState, true)};
        otherBefore[p] = {rest.cost, stateOf(rest.state, false), rest.secondCost, stateOf(rest.secondState, false)};
        // A pair or triple starts at a pixel only if two more follow it; so the pixel after a
        // First at one of the last three, and a Beyond there, are Tail.
        const bool firstWasLate = p >= 1 && p + 2 >= pixelCount;
        const bool lateHere = p + 3 >= pixelCount;
        const float pairFromFirstBar = p == 0 || firstWasLate ? kNever : 0.0F;
        const float tailFromFirstBar = firstWasLate ? 0.0F : kNever;
        const float beyondBar = lateHere ? kNever : 0.0F;
        const float tailFromTripleBar = lateHere ? 0.0F : kNever;
        const float pairCost = pairs.cost, otherPairCost = pairs.secondCost;
        const float restCost = rest.cost, otherRestCost = rest.secondCost;
        const float fresh = start + perByte;
        const float literalAfterAny = anyCost + perByte;
        const std::uint32_t count = end - begin;
        const std::uint8_t* candidate = candidates.colour.data() + begin;
        const float* carried = costs[kCarried].data();
        const float* first = costs[kFirst].data();
        const float* pair = costs[kPair].data();
        const float* triple = costs[kTriple].data();
        const float* beyond = costs[kBeyond].data();
        const float* tail = costs[kTail].data();
        const std::int32_t* pairLength = runs[0].data();
        const std::int32_t* tripleLength = runs[1].data();
        const std::int32_t* beyondLength = runs[2].data();
        const float* literalOnly = uncoded.data();
        const float* shownRed = channels.red.data();
        const float* shownGreen = channels.green.data();
        const float* shownBlue = channels.blue.data();
        float* __restrict nCarried = nextCosts[kCarried].data();
        float* __restrict nFirst = nextCosts[kFirst].data();
        float* __restrict nPair = nextCosts[kPair].data();
        float* __restrict nTriple = nextCosts[kTriple].data();
        float* __restrict nBeyond = nextCosts[kBeyond].data();
        float* __restrict nTail = nextCosts[kTail].data();
        std::int32_t* __restrict nPairLength = nextRuns[0].data();
        std::int32_t* __restrict nTripleLength = nextRuns[1].data();
        std::int32_t* __restrict nBeyondLength = nextRuns[2].data();
        std::uint32_t* __restrict seenAt = seen.data();
        std::uint8_t* __restrict fromBits = from.data() + begin;
        const auto pairColour = static_cast<std::int32_t>(pairs.state);
        const auto restColour = static_cast<std::int32_t>(rest.state);
        const float tr = target.red, tg = target.green, tb = target.blue;
        const float wr = target.redWeight, wg = target.greenWeight, wb = target.blueWeight;
        const auto wrapLength = static_cast<std::int32_t>(kLongestRun) - 1;
        const auto here = static_cast<std::uint32_t>(p);
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::int32_t c = candidate[j];
            // Every value read once, whatever is chosen, so that the loop needs no branch.
            const float dr = tr - shownRed[c], dg = tg - shownGreen[c], db = tb - shownBlue[c];
            const float e = wr * dr * dr + wg * dg * dg + wb * db * db - shift;
            const float bar = literalOnly[c];  // a colour without a code has only First
            const float none = seenAt[c] == here ? 0.0F : kNever;  // no candidate at the pixel before
            const float wasCarried = carried[c] + none, wasFirst = first[c] + none, wasPair = pair[c] + none;
            const float wasTriple = triple[c] + none, wasBeyond = beyond[c] + none, wasTail = tail[c] + none;
            const std::int32_t pairRun = pairLength[c], tripleRun = tripleLength[c], beyondRun = beyondLength[c];
            const float afterPair = (c == pairColour ? otherPairCost : pairCost) + perByte;
            const float afterOther = std::min((c == restColour ? otherRestCost : restCost) + perByte, fresh);
            const bool wraps = tripleRun == wrapLength;
            const float wrap = wraps ? wasTriple : kNever;
            const float ownCarried = wasCarried + perByte;
            const float pairFromFirst = wasFirst + perByte + pairFromFirstBar;
            const float tailFromFirst = wasFirst + perByte + tailFromFirstBar;
            const float tailFromTriple = wasTriple + tailFromTripleBar;
            const float tailFromTail = wasTail + perByte;
            const float goingOn = wasTriple + beyondBar;
            const bool carriedFromWrap = wrap < afterPair;
            const bool firstFromCarried = ownCarried < afterOther;
            const bool pairFromBeyondWins = wasBeyond < pairFromFirst;
            const float tailFirstOrTriple = std::min(tailFromFirst, tailFromTriple);
            const bool tailFromOwnTail = tailFromTail < tailFirstOrTriple;
            const bool tailFromOwnTriple = !tailFromOwnTail & (tailFromTriple < tailFromFirst);
            const float firstCoded = std::min(afterOther, ownCarried);
            nCarried[c] = std::min(afterPair, wrap) + e + bar;
            nFirst[c] = (bar == 0 ? firstCoded : literalAfterAny) + e;
            nPair[c] = std::min(pairFromFirst, wasBeyond) + e + bar;
            nPairLength[c] = 2 + std::int32_t{pairFromBeyondWins} * (beyondRun - 1);
            nTriple[c] = wasPair + e + bar;
            nTripleLength[c] = pairRun + 1;
            nBeyond[c] = (wraps ? kNever : goingOn) + e + bar;
            nBeyondLength[c] = tripleRun + 1;
            nTail[c] = std::min(tailFirstOrTriple, tailFromTail) + e + bar;
            fromBits[j] = static_cast<std::uint8_t>(
                unsigned{carriedFromWrap} * kCarriedFromWrap + unsigned{firstFromCarried} * kFirstFromOwnCarried +
                unsigned{pairFromBeyondWins} * kPairFromBeyond + unsigned{tailFromOwnTriple} * (1U << kTailShift) +
                unsigned{tailFromOwnTail} * (2U << kTailShift));
            seenAt[c] = here + 1;
        }
        std::swap(costs, nextCosts);
        std::swap(runs, nextRuns);
    }
    return wayBack(costs, seen, from, pairBefore, otherBefore, candidates, runCoded, colours, pixelCount);
}

Indices leastCostPathPortably(std::span<const PixelTarget> targets, const ShownChannels& shown,
                              const std::vector<bool>& runCoded, double bytePrice) {
    return leastCostPathOn(targets, shown, runCoded, bytePrice);
}
#if LUMACOIL_HAS_AVX2_SCAN
[[LUMACOIL_AVX2_SCAN_TARGET]] Indices leastCostPathWithAvx2(std::span<const PixelTarget> targets,
                                                             const ShownChannels& shown,
                                                             const std::vector<bool>& runCoded, double bytePrice) {
    return leastCostPathOn(targets, shown, runCoded, bytePrice);
}
#endif

// The same path from either copy: the sums and comparisons are the same float operations.
Indices leastCostPath(std::span<const PixelTarget> targets, const ShownChannels& shown,
                      const std::vector<bool>& runCoded, double bytePrice) {
#if LUMACOIL_HAS_AVX2_SCAN
    if (canRun(ScanPath::Avx2)) return leastCostPathWithAvx2(targets, shown, runCoded, bytePrice);
#endif
    return leastCostPathPortably(targets, shown, runCoded, bytePrice);
}

}  // namespace
Indices cheapestTargetRemap(const DacPalette& palette, std::span<const PixelTarget> targets,
                            const std::vector<bool>& runCoded, double bytePrice) {
    return leastCostPath(targets, ShownChannels(palette), runCoded, std::max(0.0, bytePrice));
}

}  // namespace lumacoil::photo
