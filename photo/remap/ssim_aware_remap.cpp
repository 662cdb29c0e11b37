#include "photo/remap/ssim_aware_remap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>

#include "photo/colour/cielab.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/colour/colour_weights.hpp"
#include "photo/remap/cheapest_remap.hpp"
#include "photo/remap/least_cost_path.hpp"

namespace lumacoil::photo {

namespace {

// SSIM's window and constants, as photo/quality/picture_quality.hpp measures it.
constexpr std::size_t kWindow = 7;
constexpr double kPeak = 255;
constexpr double kC1 = (0.01 * kPeak) * (0.01 * kPeak);
constexpr double kC2 = (0.03 * kPeak) * (0.03 * kPeak);

// Sums over boxes of a grid of values, each box four lookups.
class BoxSums {
public:
    BoxSums(std::size_t width, std::size_t height) : width_(width), sums_((width + 1) * (height + 1), 0.0) {}

    // Values row by row, width x height of them.
    void fill(std::span<const double> values, std::size_t height) {
        for (std::size_t y = 0; y < height; ++y) {
            double row = 0;
            for (std::size_t x = 0; x < width_; ++x) {
                row += values[y * width_ + x];
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
    }
    // The sum over columns [left, right) and rows [top, bottom).
    double box(std::size_t left, std::size_t top, std::size_t right, std::size_t bottom) const {
        return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
    }

private:
    double& at(std::size_t x, std::size_t y) { return sums_[y * (width_ + 1) + x]; }
    double at(std::size_t x, std::size_t y) const { return sums_[y * (width_ + 1) + x]; }
    std::size_t width_;
    std::vector<double> sums_;
};

std::uint8_t channelOf(const Rgb& c, std::size_t which) { return which == 0 ? c.red : which == 1 ? c.green : c.blue; }

// One channel's weight and the shift of its target from the frame, per pixel.
struct ChannelBound {
    std::vector<double> weight;
    std::vector<double> shift;
};

// The bound of one channel's SSIM loss, summed over the windows that cover each pixel, in
// units of a flat window's weight (see the header).
ChannelBound channelBound(const Frame& frame, const Frame& picture, std::size_t which, std::size_t window) {
    const std::size_t width = frame.width, height = frame.height, count = frame.pixelCount();
    const double n = double(window * window);
    const double sampleNorm = window > 1 ? n / (n - 1) : 1;
    std::vector<double> x(count), y(count), xx(count), yy(count);
    for (std::size_t p = 0; p < count; ++p) {
        x[p] = channelOf(frame.pixels[p], which);
        y[p] = channelOf(picture.pixels[p], which);
        xx[p] = x[p] * x[p];
        yy[p] = y[p] * y[p];
    }
    BoxSums sx(width, height), sy(width, height), sxx(width, height), syy(width, height);
    sx.fill(x, height);
    sy.fill(y, height);
    sxx.fill(xx, height);
    syy.fill(yy, height);
    // Per window position (its top left pixel): the bound's weight of a pixel's squared error
    // and the linear term's coefficient, both per pixel of the window.
    const std::size_t across = width - window + 1, down = height - window + 1;
    std::vector<double> windowWeight(across * down), windowLinear(across * down);
    for (std::size_t top = 0; top < down; ++top) {
        for (std::size_t left = 0; left < across; ++left) {
            const auto sum = [&](const BoxSums& s) { return s.box(left, top, left + window, top + window) / n; };
            const double ux = sum(sx), uy = sum(sy);
            const double vx = std::max(0.0, sampleNorm * (sum(sxx) - ux * ux));
            const double vy = std::max(0.0, sampleNorm * (sum(syy) - uy * uy));
            const double meanWeight = 1 / (ux * ux + uy * uy + kC1);
            // The variance term weighs mean(e^2) - mu_e^2, times the sample norm.
            const double spreadWeight = sampleNorm / (vx + vy + kC2);
            const std::size_t at = top * across + left;
            if (meanWeight >= spreadWeight) {
                // Convex in the mean: mu_e^2 <= mean(e^2).
                windowWeight[at] = meanWeight;
                windowLinear[at] = 0;
            } else {
                // Concave: -mu_e^2 lies below its tangent at the current mean error.
                windowWeight[at] = spreadWeight;
                windowLinear[at] = (spreadWeight - meanWeight) * (uy - ux);
            }
        }
    }
    BoxSums weights(across, down), linears(across, down);
    weights.fill(windowWeight, down);
    linears.fill(windowLinear, down);
    // A flat window, error free, weighs each of its pixels sampleNorm / C2 / n; a pixel inside
    // the picture lies in n of them.
    const double flat = sampleNorm / kC2;
    ChannelBound bound{std::vector<double>(count), std::vector<double>(count)};
    for (std::size_t py = 0; py < height; ++py) {
        const std::size_t top = py + 1 >= window ? py + 1 - window : 0, bottom = std::min(py + 1, down);
        for (std::size_t px = 0; px < width; ++px) {
            const std::size_t left = px + 1 >= window ? px + 1 - window : 0, right = std::min(px + 1, across);
            const double w = weights.box(left, top, right, bottom) / n;
            const double g = linears.box(left, top, right, bottom) / n;
            bound.weight[py * width + px] = w / flat;
            bound.shift[py * width + px] = w > 0 ? g / w : 0;
        }
    }
    return bound;
}

// The current picture's error in one channel, averaged over the window centred on each pixel
// (as much of it as lies inside the frame): what the eye sees of the error.
std::vector<double> windowError(const Frame& frame, const Frame& picture, std::size_t which, std::size_t window) {
    const std::size_t width = frame.width, height = frame.height;
    std::vector<double> error(frame.pixelCount());
    for (std::size_t p = 0; p < error.size(); ++p) {
        error[p] = double(channelOf(picture.pixels[p], which)) - channelOf(frame.pixels[p], which);
    }
    BoxSums sums(width, height);
    sums.fill(error, height);
    const std::size_t half = window / 2;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t top = y >= half ? y - half : 0, bottom = std::min(height, y + half + 1);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t left = x >= half ? x - half : 0, right = std::min(width, x + half + 1);
            error[y * width + x] = sums.box(left, top, right, bottom) / double((right - left) * (bottom - top));
        }
    }
    return error;
}

// With colourFirst, the share of a window's mean error that the next remap aims past the
// frame (see the header): less leaves much of the gain, the whole error overshoots
// (docs/benchmarks.md).
constexpr double kMeanPull = 0.7;

// The next round's targets: for the remap, and for the palette's move (the same unless
// colourFirst, whose guard aims at an entry for the remap but at the frame for the move).
struct RoundTargets {
    std::vector<PixelTarget> remap;
    std::vector<PixelTarget> move;  // empty: the remap's
};

void setChannel(PixelTarget& t, std::size_t which, double target, double weight) {
    (which == 0 ? t.red : which == 1 ? t.green : t.blue) = static_cast<float>(target);
    (which == 0 ? t.redWeight : which == 1 ? t.greenWeight : t.blueWeight) = static_cast<float>(weight);
}

// Each pixel's weights and targets for the next round: SSIM's bound (the three channels each
// a third of it, as SSIM is their mean) and the colour guard, one quadratic per channel. The
// guard aims at `guardAim`, the frame itself unless colourFirst.
RoundTargets ssimTargets(const Frame& frame, const Frame& picture, const SsimAwareRemap& method,
                         std::span<const Rgb> guardAim) {
    const std::size_t window = std::min({kWindow, frame.width, frame.height});
    const double colourGuard = std::max(0.0, method.colourGuard);
    RoundTargets targets{.remap = std::vector<PixelTarget>(frame.pixelCount()), .move = {}};
    if (method.colourFirst) targets.move.resize(frame.pixelCount());
    for (std::size_t which = 0; which < 3; ++which) {
        const ChannelBound bound = channelBound(frame, picture, which, window);
        const std::vector<double> meanError =
            method.colourFirst ? windowError(frame, picture, which, window) : std::vector<double>{};
        const double guard = colourGuard * kColourWeights[which];
        for (std::size_t p = 0; p < frame.pixelCount(); ++p) {
            const double x = channelOf(frame.pixels[p], which);
            const double ssimWeight = bound.weight[p] / 3;
            const double weight = ssimWeight + guard;
            if (!method.colourFirst) {
                // Two quadratics in one: their weights added, the target their weighted mean.
                const double target = weight > 0 ? x + ssimWeight * bound.shift[p] / weight : x;
                setChannel(targets.remap[p], which, target, weight);
                continue;
            }
            // SSIM's part aims at the frame, keeping no flat window's shift of the mean, and
            // both parts aim past it by the window's mean error, which the remap's choices
            // would repeat.
            const double pull = kMeanPull * meanError[p];
            const double aim = channelOf(guardAim[p], which);
            const double remapTarget = weight > 0 ? (ssimWeight * x + guard * aim) / weight - pull : x;
            setChannel(targets.remap[p], which, remapTarget, weight);
            setChannel(targets.move[p], which, x - pull, weight);
        }
    }
    return targets;
}

// The DAC level nearest to a mean, which may lie outside 0 to 255.
std::uint8_t nearestLevel(double value) {
    return nearestDacLevel(static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, kPeak))));
}

// Each entry at the weighted mean of its pixels' targets, on the nearest DAC level; entry 0,
// entries no pixel uses, and any whose move would make it another entry's colour stay.
DacPalette movedPalette(const DacPalette& palette, const Indices& indices, std::span<const PixelTarget> targets) {
    const std::size_t size = palette.colours.size();
    std::vector<std::array<double, 6>> sums(size, std::array<double, 6>{});  // weighted targets, weights
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const PixelTarget& t = targets[p];
        std::array<double, 6>& s = sums[indices[p]];
        s[0] += double(t.redWeight) * t.red;
        s[1] += double(t.greenWeight) * t.green;
        s[2] += double(t.blueWeight) * t.blue;
        s[3] += t.redWeight;
        s[4] += t.greenWeight;
        s[5] += t.blueWeight;
    }
    const auto key = [](const DacColour& c) { return (unsigned(c.red) << 12) | (unsigned(c.green) << 6) | c.blue; };
    // Taken: the entries decided so far and the old colours of those still to come.
    std::multiset<unsigned> taken;
    for (const DacColour& c : palette.colours) taken.insert(key(c));
    DacPalette moved = palette;
    for (std::size_t i = 1; i < size; ++i) {
        const std::array<double, 6>& s = sums[i];
        if (!(s[3] > 0 && s[4] > 0 && s[5] > 0)) continue;
        const DacColour to{nearestLevel(s[0] / s[3]), nearestLevel(s[1] / s[4]), nearestLevel(s[2] / s[5])};
        if (to == palette.colours[i] || taken.contains(key(to))) continue;
        taken.erase(taken.find(key(palette.colours[i])));
        taken.insert(key(to));
        moved.colours[i] = to;
    }
    return moved;
}

// The guard's aim under colourFirst: each pixel's entry nearest in CIELAB.
std::vector<Rgb> labGuardAim(const std::vector<Lab>& frameLab, const DacPalette& palette) {
    const std::vector<std::uint8_t> entries = labNearestEntries(frameLab, palette);
    std::vector<Rgb> aim(entries.size());
    for (std::size_t p = 0; p < entries.size(); ++p) aim[p] = palette.shown(entries[p]);
    return aim;
}

// The next round's weights and targets, from the picture the indices show.
RoundTargets roundTargets(const Frame& frame, const DacPalette& palette, const Indices& indices,
                          const SsimAwareRemap& method, const std::vector<Lab>& frameLab) {
    const Frame picture = shownFrame(palette, indices, frame.width, frame.height);
    if (!method.colourFirst) return ssimTargets(frame, picture, method, frame.pixels);
    return ssimTargets(frame, picture, method, labGuardAim(frameLab, palette));
}

}  // namespace

SsimAwareLead ssimAwareLead(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                            const NearestColours& nearest) {
    // The colours that can be run-coded: the most frequent of the picture so far, as the
    // encoder will choose them (all of them up to 128 colours).
    const auto runCodedIn = [&](const std::vector<std::uint8_t>& indices) {
        return runCodedColours(NearestColours{.index = indices, .distance = {}}, palette.colours.size());
    };
    SsimAwareLead lead{.palette = palette, .indices = nearest.index, .runCoded = {}, .targets = {}};
    if (method.rounds <= 0 || frame.pixelCount() == 0) return lead;
    const std::vector<Lab> frameLab = method.colourFirst ? labOf(frame) : std::vector<Lab>{};
    RoundTargets targets = roundTargets(frame, palette, nearest.index, method, frameLab);
    const double price = method.leadPrice.value_or(method.bytePrice);
    for (int round = 1; round < method.rounds; ++round) {
        // Each round remaps for the last one's bound, then the palette moves for it, and the
        // next round's bound is taken from the picture that makes.
        lead.indices = cheapestTargetRemap(lead.palette, targets.remap, runCodedIn(lead.indices), price);
        lead.palette = movedPalette(lead.palette, lead.indices, targets.move.empty() ? targets.remap : targets.move);
        targets = roundTargets(frame, lead.palette, lead.indices, method, frameLab);
    }
    lead.runCoded = runCodedIn(lead.indices);
    lead.targets = std::move(targets.remap);
    return lead;
}

Remapped ssimAwareRemap(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                        const NearestColours& nearest, const SsimAwareLead& lead) {
    if (method.rounds <= 0 || frame.pixelCount() == 0) {
        return {.palette = palette,
                .indices = cheapestRemap(frame, palette, CheapestRemap{.bytePrice = method.bytePrice}, nearest)};
    }
    // The last round ends with the remap, so that the indices are the cheapest for the palette
    // they are given with.
    return {.palette = lead.palette,
            .indices = cheapestTargetRemap(lead.palette, lead.targets, lead.runCoded, method.bytePrice)};
}

Remapped ssimAwareRemap(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                        const NearestColours& nearest) {
    return ssimAwareRemap(frame, palette, method, nearest, ssimAwareLead(frame, palette, method, nearest));
}

}  // namespace lumacoil::photo
