#include "photo/run_aware_remap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "codec/census.hpp"
#include "codec/escape_table.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil::photo {

namespace {

constexpr std::size_t kWidth = kScreenWidth;
constexpr std::size_t kShortestSavingRun = 3;  // a run of 2 costs as much as two literals

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

double weightedSquare(double dr, double dg, double db) { return (2 * dr * dr + 4 * dg * dg + 3 * db * db) / 9; }

double distanceSquared(const Colour& a, const Colour& b) {
    return weightedSquare(a.red - b.red, a.green - b.green, a.blue - b.blue);
}

std::vector<Colour> shownColours(const DacPalette& palette) {
    std::vector<Colour> shown;
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
        const Rgb c = palette.shown(i);
        shown.push_back({double(c.red), double(c.green), double(c.blue)});
    }
    return shown;
}

struct Nearest {
    std::uint8_t index = 0;
    double distanceSquared = 0;
};

Nearest nearestOf(const Colour& target, const std::vector<Colour>& shown) {
    Nearest best{0, std::numeric_limits<double>::max()};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const double d = distanceSquared(target, shown[i]);
        if (d < best.distanceSquared) best = {static_cast<std::uint8_t>(i), d};
    }
    return best;
}

Colour colourOf(const Rgb& rgb) { return {double(rgb.red), double(rgb.green), double(rgb.blue)}; }

// The colour errors still to be spread: this row's and the next one's, by column.
class ErrorRows {
public:
    Colour takeAt(std::size_t column) const { return current_[column]; }
    // Floyd-Steinberg: 7/16 right, 3/16 down left, 5/16 down, 1/16 down right.
    void spread(std::size_t column, const Colour& error) {
        auto add = [](Colour& to, const Colour& e, double weight) {
            to.red += e.red * weight;
            to.green += e.green * weight;
            to.blue += e.blue * weight;
        };
        if (column + 1 < kWidth) add(current_[column + 1], error, 7.0 / 16);
        if (column > 0) add(next_[column - 1], error, 3.0 / 16);
        add(next_[column], error, 5.0 / 16);
        if (column + 1 < kWidth) add(next_[column + 1], error, 1.0 / 16);
    }
    void nextRow() {
        current_ = next_;
        next_.fill({});
    }

private:
    std::array<Colour, kWidth> current_{};
    std::array<Colour, kWidth> next_{};
};

Colour clamped(Colour c) {
    c.red = std::clamp(c.red, 0.0, 255.0);
    c.green = std::clamp(c.green, 0.0, 255.0);
    c.blue = std::clamp(c.blue, 0.0, 255.0);
    return c;
}

}  // namespace

double colourDistance(double dr, double dg, double db) { return std::sqrt(weightedSquare(dr, dg, db)); }

NearestColours nearestColours(const Frame& frame, const DacPalette& palette) {
    const std::vector<Colour> shown = shownColours(palette);
    NearestColours nearest{Indices(kPixelCount), std::vector<float>(kPixelCount)};
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const Nearest found = nearestOf(colourOf(frame.pixels[p]), shown);
        nearest.index[p] = found.index;
        nearest.distance[p] = static_cast<float>(std::sqrt(found.distanceSquared));
    }
    return nearest;
}

std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize) {
    if (paletteSize <= kMaxEscapeEntries) return std::vector<bool>(paletteSize, true);
    std::vector<std::uint32_t> frequency(paletteSize, 0);
    for (const std::uint8_t index : nearest.index) ++frequency[index];
    const std::size_t used = static_cast<std::size_t>(
        std::count_if(frequency.begin(), frequency.end(), [](std::uint32_t f) { return f > 0; }));
    const std::size_t coded = std::min(used, kColourCount - used);
    // The most frequent first, the lower index among equals, as the census ranks them.
    std::vector<std::size_t> order(paletteSize);
    for (std::size_t i = 0; i < paletteSize; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return frequency[a] > frequency[b]; });
    std::vector<bool> runCoded(paletteSize, false);
    for (std::size_t k = 0; k < coded; ++k) runCoded[order[k]] = true;
    return runCoded;
}

Indices remapForRuns(const Frame& frame, const DacPalette& palette, const RemapSettings& settings) {
    return remapForRuns(frame, palette, settings, nearestColours(frame, palette));
}

namespace {

// The cheapest mapping by dynamic programming over the pixels in stream order, rows joined.
// A pixel's state is its colour and how long the stretch of that colour is so far: 1, 2, or
// 3 and more. What the stream pays: a stretch of a run-coded colour costs 1 byte for its
// first pixel, 1 more for its second and nothing after that (a run of 3 to 253 is 2 bytes;
// a run of 2 no cheaper than literals); every pixel of another colour costs 1 byte. Add the
// colour error, divided by the byte price, and the path of least cost is the remap.
Indices cheapestRemap(const Frame& frame, const std::vector<Colour>& shown, const std::vector<bool>& runCoded,
                      double bytePrice) {
    const std::size_t colours = shown.size();
    constexpr std::size_t kLengths = 3;  // stretch of 1, of 2, of 3 or more
    const float perByte = static_cast<float>(bytePrice);
    // The cost of the cheapest path to each colour's stretch of 1, of 2 and of 3 or more, each
    // length in an array of its own so that the loops over the colours run in vector registers.
    std::vector<float> one(colours), two(colours), three(colours);
    // For each pixel: the state the cheapest path to a new stretch came from, and for each
    // colour whether its long stretch came from a stretch of 2 (else it went on from 3 or more).
    std::vector<std::uint16_t> newStretchFrom(kPixelCount);
    std::vector<std::uint8_t> longFromTwo(kPixelCount * colours);
    constexpr float kNever = std::numeric_limits<float>::max() / 4;
    // A long run pays its 2 bytes again every kLongestRun pixels.
    const float longRunShare = perByte * 2.0F / static_cast<float>(kLongestRun);
    std::vector<float> red(colours), green(colours), blue(colours), error(colours);
    // Added to the stretches of 2 and more of a colour without a code, whose every pixel is a
    // literal: such a path never beats its stretch of 1, and stays below float's limit (a
    // stretch of 2 or more is at most kNever above a stretch of 1 on each pixel, not summed).
    std::vector<float> literalOnly(colours);
    for (std::size_t c = 0; c < colours; ++c) {
        red[c] = static_cast<float>(shown[c].red);
        green[c] = static_cast<float>(shown[c].green);
        blue[c] = static_cast<float>(shown[c].blue);
        literalOnly[c] = runCoded[c] ? 0.0F : kNever;
    }
    std::size_t best = 0;  // the cheapest state after the pixel before
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const Rgb& pixel = frame.pixels[p];
        const float r = pixel.red, g = pixel.green, b = pixel.blue;
        newStretchFrom[p] = static_cast<std::uint16_t>(best);
        const float bestCost = p > 0 ? (best % kLengths == 0   ? one[best / kLengths]
                                        : best % kLengths == 1 ? two[best / kLengths]
                                                               : three[best / kLengths])
                                     : 0;
#pragma omp simd
        for (std::size_t c = 0; c < colours; ++c) {
            const float dr = r - red[c], dg = g - green[c], db = b - blue[c];
            error[c] = (2 * dr * dr + 4 * dg * dg + 3 * db * db) / 9;
        }
        std::uint8_t* fromTwoFlags = &longFromTwo[p * colours];
        if (p == 0) {
            for (std::size_t c = 0; c < colours; ++c) {
                one[c] = bestCost + perByte + error[c];
                two[c] = three[c] = kNever;
            }
        } else {
            // Each colour's new costs from its own old ones: the long stretch first, which reads
            // the old stretch of 2, then the stretch of 2, which reads the old stretch of 1.
#pragma omp simd
            for (std::size_t c = 0; c < colours; ++c) {
                const float fromTwo = two[c];
                const float goingOn = three[c] + longRunShare;
                fromTwoFlags[c] = fromTwo <= goingOn ? 1 : 0;
                three[c] = std::min(fromTwo, goingOn) + error[c] + literalOnly[c];
                two[c] = one[c] + perByte + error[c] + literalOnly[c];
                one[c] = bestCost + perByte + error[c];
            }
        }
        // The cheapest state, the first in order of colour then length among equals.
        float least = kNever * 4;
#pragma omp simd reduction(min : least)
        for (std::size_t c = 0; c < colours; ++c) least = std::min(least, std::min(one[c], std::min(two[c], three[c])));
        for (std::size_t c = 0; c < colours; ++c) {
            if (one[c] == least) {
                best = c * kLengths;
                break;
            }
            if (two[c] == least) {
                best = c * kLengths + 1;
                break;
            }
            if (three[c] == least) {
                best = c * kLengths + 2;
                break;
            }
        }
    }
    // Back from the cheapest final state.
    std::size_t state = best;
    Indices indices(kPixelCount);
    for (std::size_t p = kPixelCount; p-- > 0;) {
        const std::size_t c = state / kLengths;
        const std::size_t length = state % kLengths;
        indices[p] = static_cast<std::uint8_t>(c);
        if (p == 0) break;
        if (length == 0) {
            state = newStretchFrom[p];
        } else if (length == 1) {
            state = c * kLengths;
        } else {
            state = c * kLengths + (longFromTwo[p * colours + c] != 0 ? 1 : 2);
        }
    }
    return indices;
}

}  // namespace

Indices remapForRuns(const Frame& frame, const DacPalette& palette, const RemapSettings& settings,
                     const NearestColours& nearestMap) {
    const std::vector<Colour> shown = shownColours(palette);
    if (settings.bytePrice > 0 && settings.dither == 0) {
        return cheapestRemap(frame, shown, runCodedColours(nearestMap, shown.size()), settings.bytePrice);
    }
    const std::vector<bool> runCoded = runCodedColours(nearestMap, shown.size());
    const double dither = std::clamp(settings.dither, 0.0, 1.0);
    const double tolerance = std::max(0.0, settings.tolerance);
    // Whether colour c may stand for pixel q: at most `tolerance` worse than its nearest colour.
    // Compared as squares, in single precision: this test runs for every colour at every
    // start of a run.
    std::vector<float> limit(kPixelCount);
    for (std::size_t q = 0; q < kPixelCount; ++q) {
        const double most = nearestMap.distance[q] + tolerance;
        limit[q] = static_cast<float>(most * most) * (1 + 1e-6F);
    }
    std::vector<std::array<float, 3>> shownFloat;
    for (const Colour& c : shown) shownFloat.push_back({float(c.red), float(c.green), float(c.blue)});
    auto allowed = [&](std::size_t q, std::size_t c) {
        const Rgb& pixel = frame.pixels[q];
        const float dr = float(pixel.red) - shownFloat[c][0];
        const float dg = float(pixel.green) - shownFloat[c][1];
        const float db = float(pixel.blue) - shownFloat[c][2];
        return (2 * dr * dr + 4 * dg * dg + 3 * db * db) / 9 <= limit[q];
    };
    // How many pixels from p on colour c may stand for, up to the longest run.
    auto reach = [&](std::size_t p, std::size_t c) {
        std::size_t q = p;
        while (q < kPixelCount && q - p < kLongestRun && allowed(q, c)) ++q;
        return q - p;
    };
    Indices indices(kPixelCount);
    ErrorRows errors;
    bool runOpen = false;
    std::uint8_t runColour = 0;
    std::size_t startReach = 0;  // pixels still covered by the colour a run started with
    for (std::size_t p = 0; p < kPixelCount; ++p) {
        const std::size_t column = p % kWidth;
        if (column == 0 && p > 0) errors.nextRow();
        Colour target = colourOf(frame.pixels[p]);
        std::uint8_t chosen = nearestMap.index[p];
        double nearestDistance = nearestMap.distance[p];
        if (dither > 0) {
            const Colour error = errors.takeAt(column);
            target = clamped({target.red + dither * error.red, target.green + dither * error.green,
                              target.blue + dither * error.blue});
            const Nearest found = nearestOf(target, shown);
            chosen = found.index;
            nearestDistance = std::sqrt(found.distanceSquared);
        }
        if (runOpen && chosen != runColour &&
            std::sqrt(distanceSquared(target, shown[runColour])) <= nearestDistance + tolerance) {
            chosen = runColour;
        } else if (dither == 0 && tolerance > 0 && chosen != runColour && startReach == 0) {
            // A run starts here: of the colours allowed for this pixel, the one that reaches
            // furthest ahead makes the longest run, and a stretch of fewer than 3 saves nothing.
            std::size_t longest = runCoded[chosen] ? reach(p, chosen) : 1;
            for (std::size_t c = 0; c < shown.size(); ++c) {
                if (c == chosen || !runCoded[c] || !allowed(p, c)) continue;
                const std::size_t length = reach(p, c);
                if (length > longest && length >= kShortestSavingRun) {
                    longest = length;
                    chosen = static_cast<std::uint8_t>(c);
                }
            }
            startReach = longest;
        }
        if (startReach > 0) --startReach;
        indices[p] = chosen;
        runOpen = runCoded[chosen];
        runColour = chosen;
        if (dither > 0) {
            const Colour& got = shown[chosen];
            errors.spread(column, {target.red - got.red, target.green - got.green, target.blue - got.blue});
        }
    }
    return indices;
}

}  // namespace lumacoil::photo
