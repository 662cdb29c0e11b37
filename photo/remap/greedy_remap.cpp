#include "photo/remap/greedy_remap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "codec/viewer_format.hpp"
#include "photo/colour/colour_weights.hpp"

namespace lumacoil::photo {

namespace {

constexpr std::size_t kShortestSavingRun = 3;  // a run of 2 costs as much as two literals

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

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

// The nearest colour of a dithered pixel's target, which moves with the error spread to it, so
// it is searched for at every pixel: in order of green outwards from the target's, stopping on
// each side where green's share of the distance alone is beyond the nearest found. That gives
// what a search of every colour gives (the lowest index of the nearest) for a few colours a
// pixel instead of all of them; the relative slack keeps the rounding of the two sums from
// leaving out a colour that ties.
class NearestByGreen {
public:
    explicit NearestByGreen(const std::vector<Colour>& shown) : shown_(shown) {
        for (std::size_t i = 0; i < shown.size(); ++i) order_.push_back(static_cast<std::uint8_t>(i));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint8_t a, std::uint8_t b) { return shown[a].green < shown[b].green; });
        for (const std::uint8_t i : order_) green_.push_back(shown[i].green);
    }

    [[nodiscard]] Nearest of(const Colour& target) const {
        Nearest best{0, std::numeric_limits<double>::max()};
        auto consider = [&](std::size_t k) {
            const std::uint8_t i = order_[k];
            const double d = distanceSquared(target, shown_[i]);
            if (d < best.distanceSquared || (d == best.distanceSquared && i < best.index)) best = {i, d};
        };
        auto beyond = [&](std::size_t k) {
            const double gap = target.green - green_[k];
            return weightedSquare(0.0, gap, 0.0) > best.distanceSquared * (1 + kTieSlack);
        };
        const auto start = std::size_t(std::lower_bound(green_.begin(), green_.end(), target.green) - green_.begin());
        for (std::size_t k = start; k < order_.size() && !beyond(k); ++k) consider(k);
        for (std::size_t k = start; k-- > 0 && !beyond(k);) consider(k);
        return best;
    }

private:
    static constexpr double kTieSlack = 1e-12;
    const std::vector<Colour>& shown_;
    std::vector<std::uint8_t> order_;  // the colours by green
    std::vector<double> green_;        // their greens, in that order
};

Colour colourOf(const Rgb& rgb) { return {double(rgb.red), double(rgb.green), double(rgb.blue)}; }

// The colour errors still to be spread: this row's and the next one's, by column.
class ErrorRows {
public:
    explicit ErrorRows(std::size_t width) : width_(width), current_(width), next_(width) {}
    Colour takeAt(std::size_t column) const { return current_[column]; }
    // Floyd-Steinberg: 7/16 right, 3/16 down left, 5/16 down, 1/16 down right.
    void spread(std::size_t column, const Colour& error) {
        auto add = [](Colour& to, const Colour& e, double weight) {
            to.red += e.red * weight;
            to.green += e.green * weight;
            to.blue += e.blue * weight;
        };
        if (column + 1 < width_) add(current_[column + 1], error, 7.0 / 16);
        if (column > 0) add(next_[column - 1], error, 3.0 / 16);
        add(next_[column], error, 5.0 / 16);
        if (column + 1 < width_) add(next_[column + 1], error, 1.0 / 16);
    }
    void nextRow() {
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), Colour{});
    }

private:
    std::size_t width_;
    std::vector<Colour> current_;
    std::vector<Colour> next_;
};

Colour clamped(Colour c) {
    c.red = std::clamp(c.red, 0.0, 255.0);
    c.green = std::clamp(c.green, 0.0, 255.0);
    c.blue = std::clamp(c.blue, 0.0, 255.0);
    return c;
}
}  // namespace

Indices greedyRemap(const Frame& frame, const DacPalette& palette, const GreedyRemap& method,
                    const NearestColours& nearestMap) {
    const std::size_t pixelCount = frame.pixelCount();
    const std::size_t width = frame.width;
    const std::vector<Colour> shown = shownColours(palette);
    const NearestByGreen byGreen(shown);
    const std::vector<bool> runCoded = runCodedColours(nearestMap, shown.size());
    const double dither = std::clamp(method.dither, 0.0, 1.0);
    const double tolerance = std::max(0.0, method.tolerance);
    // Whether colour c may stand for pixel q: at most `tolerance` worse than its nearest colour.
    // Compared as squares, in single precision: this test runs for every colour at every
    // start of a run.
    std::vector<float> limit(pixelCount);
    for (std::size_t q = 0; q < pixelCount; ++q) {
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
        return weightedSquare(dr, dg, db) <= limit[q];
    };
    // How many pixels from p on colour c may stand for, up to the longest run.
    auto reach = [&](std::size_t p, std::size_t c) {
        std::size_t q = p;
        while (q < pixelCount && q - p < kLongestRun && allowed(q, c)) ++q;
        return q - p;
    };
    Indices indices(pixelCount);
    ErrorRows errors(width);
    bool runOpen = false;
    std::uint8_t runColour = 0;
    std::size_t startReach = 0;  // pixels still covered by the colour a run started with
    for (std::size_t p = 0; p < pixelCount; ++p) {
        const std::size_t column = p % width;
        if (column == 0 && p > 0) errors.nextRow();
        Colour target = colourOf(frame.pixels[p]);
        std::uint8_t chosen = nearestMap.index[p];
        double nearestDistance = nearestMap.distance[p];
        if (dither > 0) {
            const Colour error = errors.takeAt(column);
            target = clamped({target.red + dither * error.red, target.green + dither * error.green,
                              target.blue + dither * error.blue});
            const Nearest found = byGreen.of(target);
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
