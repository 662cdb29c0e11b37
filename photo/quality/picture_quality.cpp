/*
 * Scores shown frames against a reference by SSIM, PSNR and a banding index, over the picture area
 * alone. QualityReference crops the reference and works out its lightness and a mask of its smooth
 * pixels once; measure() then crops each shown frame to the same area and compares it with those
 * stored results. SSIM reads its window sums from a summed-area table refilled for each channel,
 * while the mask and the banding index both rest on one separable Gaussian blur. The shown frame
 * must have the size of the frame the reference was built from, which nothing here checks.
 */
#include "photo/quality/picture_quality.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "photo/colour/cielab.hpp"
#include "photo/maths/portable_math.hpp"

namespace lumacoil::photo {

namespace {

constexpr std::size_t kWindow = 7;
constexpr double kPeak = 255;
// Stands in when the mean squared error is 0, where the PSNR formula would divide by zero.
constexpr double kIdenticalPsnr = 99;

// The five sums SSIM needs, over the pixels above and left of a point; any window's sums are
// then four lookups. Integers, so the sums are exact.
struct Moments {
    std::int64_t x = 0, y = 0, xx = 0, yy = 0, xy = 0;
};

std::uint8_t channel(const Rgb& c, int which) { return which == 0 ? c.red : which == 1 ? c.green : c.blue; }

class SummedMoments {
public:
    SummedMoments(std::size_t width, std::size_t height, std::size_t window)
        : width_(width), height_(height), window_(window), sums_((width + 1) * (height + 1)) {}

    // Each entry is the running sum of its row plus the entry above, so rows must be filled from
    // the top down. All entries but row 0 and column 0 are overwritten, which lets one table serve
    // the three channels in turn.
    void fill(const Frame& reference, const Frame& shown, int which) {
        for (std::size_t y = 0; y < height_; ++y) {
            Moments row;
            for (std::size_t x = 0; x < width_; ++x) {
                const std::int64_t a = channel(reference.pixels[y * width_ + x], which);
                const std::int64_t b = channel(shown.pixels[y * width_ + x], which);
                row.x += a;
                row.y += b;
                row.xx += a * a;
                row.yy += b * b;
                row.xy += a * b;
                const Moments& above = at(x + 1, y);
                at(x + 1, y + 1) = {above.x + row.x, above.y + row.y, above.xx + row.xx, above.yy + row.yy,
                                    above.xy + row.xy};
            }
        }
    }

    // The area up to the bottom right corner, less the parts to the left and above; their overlap
    // was taken off twice and is added back.
    Moments window(std::size_t left, std::size_t top) const {
        const Moments& a = at(left + window_, top + window_);
        const Moments& b = at(left, top + window_);
        const Moments& c = at(left + window_, top);
        const Moments& d = at(left, top);
        return {a.x - b.x - c.x + d.x, a.y - b.y - c.y + d.y, a.xx - b.xx - c.xx + d.xx, a.yy - b.yy - c.yy + d.yy,
                a.xy - b.xy - c.xy + d.xy};
    }

private:
    Moments& at(std::size_t x, std::size_t y) { return sums_[y * (width_ + 1) + x]; }
    const Moments& at(std::size_t x, std::size_t y) const { return sums_[y * (width_ + 1) + x]; }
    std::size_t width_, height_, window_;
    std::vector<Moments> sums_;  // row 0 and column 0 stay zero
};

// Refills the shared table, so whatever channel it held before is lost. Identical frames have ux =
// uy and vx = vy = vxy in each window, which makes every term, and so the mean, 1.
double channelSsim(SummedMoments& sums, const Frame& reference, const Frame& shown, int which, std::size_t window) {
    sums.fill(reference, shown, which);
    const double n = double(window * window);
    // Sample covariance, as scikit-image takes it; a window of one pixel has none.
    const double covarianceNorm = window > 1 ? n / (n - 1) : 1;
    // Without c1 and c2 two black windows would give 0 / 0; with them the term is 1.
    constexpr double c1 = (0.01 * kPeak) * (0.01 * kPeak);
    constexpr double c2 = (0.03 * kPeak) * (0.03 * kPeak);
    double total = 0;
    std::size_t windows = 0;
    for (std::size_t top = 0; top + window <= reference.height; ++top) {
        for (std::size_t left = 0; left + window <= reference.width; ++left) {
            const Moments m = sums.window(left, top);
            const double ux = double(m.x) / n;
            const double uy = double(m.y) / n;
            const double vx = covarianceNorm * (double(m.xx) / n - ux * ux);
            const double vy = covarianceNorm * (double(m.yy) / n - uy * uy);
            const double vxy = covarianceNorm * (double(m.xy) / n - ux * uy);
            total += ((2 * ux * uy + c1) * (2 * vxy + c2)) / ((ux * ux + uy * uy + c1) * (vx + vy + c2));
            ++windows;
        }
    }
    // The caller keeps the window within both sides, so at least one position was counted and the
    // divisor is not 0.
    return total / static_cast<double>(windows);
}

// The banding index's scales, in pixels and L* units (see the header).
constexpr double kErrorBlur = 1;
constexpr double kDriftBlur = 16;
constexpr double kTextureBlur = 2;
constexpr double kTextureSpread = 3;
constexpr double kSmoothTexture = 0.5;
constexpr double kUnseenError = 0.3;

// CIELAB L* of an sRGB colour (D65 white; photo/colour/cielab.hpp), from its luminance alone.
float lightnessOf(const Rgb& c) {
    const double y = 0.2126 * linearLight(c.red) + 0.7152 * linearLight(c.green) + 0.0722 * linearLight(c.blue);
    // The cube root grows too steep near black, so L* is linear in y up to kLabEpsilon. At y = 1
    // the upper branch gives 116 - 16 = 100.
    return static_cast<float>(y > kLabEpsilon ? 116 * cubeRoot(y) - 16 : kLabKappa * y);
}

std::vector<float> lightnessOf(const Frame& frame) {
    std::vector<float> lightness(frame.pixelCount());
    for (std::size_t i = 0; i < lightness.size(); ++i) lightness[i] = lightnessOf(frame.pixels[i]);
    return lightness;
}

// The outputs [lo, hi) of a line of `length` that tap k reaches: at + k lies on the line.
std::pair<std::ptrdiff_t, std::ptrdiff_t> tapRange(std::ptrdiff_t k, std::size_t length) {
    const auto n = static_cast<std::ptrdiff_t>(length);
    // For a length of 5, tap -2 reaches outputs [2, 5) and tap 2 reaches [0, 3). A tap longer than
    // the line gives lo >= hi, so loops over the range do nothing.
    return {std::max<std::ptrdiff_t>(0, -k), std::min(n, n - k)};
}

// A Gaussian blur of `sigma` pixels, cut at 3 sigma; at the edges the weights that fall inside
// the picture are scaled up to a whole, so an edge is no darker than the rest.
std::vector<float> blurred(const std::vector<float>& values, std::size_t width, std::size_t height, double sigma) {
    // A sigma of 1 gives a radius of 3 and 7 taps; a sigma of 16 gives 48 and 97 taps.
    const auto radius = static_cast<std::ptrdiff_t>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
        // The kernel is not normalised here: dividing by the summed weights of the taps used does
        // that, at the edges as well as inside.
        kernel[static_cast<std::size_t>(k + radius)] = static_cast<float>(std::exp(-double(k * k) / (2 * sigma * sigma)));
    }
    // Each output is its taps' sum, nearest tap first, over its taps' weights summed the same
    // way; the loops run tap by tap over whole rows, so that they vectorise and the column pass
    // reads rows, not columns, of a picture wider than the cache's lines.
    const auto taps = [&](std::size_t length) {
        // The centre tap weighs 1 and reaches every output, so no weight is 0 and the divisions
        // below are defined.
        std::vector<float> weight(length, 0.0F);
        for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
            const auto [from, to] = tapRange(k, length);
            for (std::ptrdiff_t at = from; at < to; ++at) {
                weight[static_cast<std::size_t>(at)] += kernel[static_cast<std::size_t>(k + radius)];
            }
        }
        return weight;
    };
    // A Gaussian separates into a pass along the rows and one down the columns, so a pixel costs
    // two lines of taps rather than a square of them. The column pass reads across, which must be
    // complete first.
    std::vector<float> across(values.size()), result(values.size());
    const std::vector<float> rowWeight = taps(width), columnWeight = taps(height);
    std::vector<float> sum(std::max(width, std::size_t{1}));
    for (std::size_t y = 0; y < height; ++y) {
        const float* from = values.data() + y * width;
        std::fill(sum.begin(), sum.end(), 0.0F);
        for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
            // Plain names, not a structured binding: clang does not let a SIMD loop use one.
            const std::pair<std::ptrdiff_t, std::ptrdiff_t> reach = tapRange(k, width);
            const std::ptrdiff_t lo = reach.first, hi = reach.second;
            const float kw = kernel[static_cast<std::size_t>(k + radius)];
            float* __restrict to = sum.data();
            const float* __restrict tap = from;
#pragma omp simd
            for (std::ptrdiff_t x = lo; x < hi; ++x) to[x] += kw * tap[x + k];
        }
        for (std::size_t x = 0; x < width; ++x) across[y * width + x] = sum[x] / rowWeight[x];
    }
    for (std::size_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0F);
        const auto row = static_cast<std::ptrdiff_t>(y);
        // Clips the taps to rows that exist: row 0 takes none above itself, the last row none
        // below. These are the same taps that tapRange counts into columnWeight[y], so sum and
        // weight match.
        const std::ptrdiff_t first = std::max(-radius, -row);
        const std::ptrdiff_t last = std::min(radius, static_cast<std::ptrdiff_t>(height) - 1 - row);
        for (std::ptrdiff_t k = first; k <= last; ++k) {
            const float* __restrict from = across.data() + static_cast<std::size_t>(row + k) * width;
            const float kw = kernel[static_cast<std::size_t>(k + radius)];
            float* __restrict to = sum.data();
#pragma omp simd
            for (std::size_t x = 0; x < width; ++x) to[x] += kw * from[x];
        }
        // All pixels of a row use the same vertical taps, so one weight serves the whole row.
        for (std::size_t x = 0; x < width; ++x) result[y * width + x] = sum[x] / columnWeight[y];
    }
    return result;
}

// The area must lie inside the frame, as within() ensures for the stored one; no bounds are
// checked here.
Frame cropped(const Frame& frame, const PictureArea& area) {
    if (area == wholeFrame(frame)) return frame;
    Frame part = blankFrame(area.width, area.height);
    for (std::size_t y = 0; y < area.height; ++y) {
        for (std::size_t x = 0; x < area.width; ++x) {
            // The source steps by the full frame's width and the copy by the area's own.
            part.pixels[y * area.width + x] = frame.pixels[(area.top + y) * frame.width + area.left + x];
        }
    }
    return part;
}

// A picture area that lies inside the frame and holds at least one pixel, or the whole frame.
PictureArea within(const Frame& frame, const PictureArea& area) {
    if (area.width == 0 || area.height == 0 || area.left >= frame.width || area.top >= frame.height) {
        return wholeFrame(frame);
    }
    // The test above ensures left < frame.width and top < frame.height, so these unsigned
    // subtractions cannot wrap.
    return {area.left, area.top, std::min(area.width, frame.width - area.left),
            std::min(area.height, frame.height - area.top)};
}

PictureQuality ssimAndPsnr(const Frame& reference, const Frame& shown) {
    PictureQuality quality;
    const std::size_t count = reference.pixelCount();
    // An empty frame would otherwise give a window of 0 and divide by zero.
    if (count == 0) return {.ssim = 1, .psnr = kIdenticalPsnr};
    // A frame narrower or lower than the window is measured in windows as large as it allows.
    const std::size_t window = std::min({kWindow, reference.width, reference.height});
    SummedMoments sums(reference.width, reference.height, window);
    quality.ssim = (channelSsim(sums, reference, shown, 0, window) + channelSsim(sums, reference, shown, 1, window) +
                    channelSsim(sums, reference, shown, 2, window)) / 3;
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (int which = 0; which < 3; ++which) {
            const double d = double(channel(reference.pixels[i], which)) - channel(shown.pixels[i], which);
            squares += d * d;
        }
    }
    const double mse = squares / (3.0 * double(count));
    // With every channel one level off, mse is 1 and the result about 48.13 dB.
    quality.psnr = mse == 0 ? kIdenticalPsnr : 10 * std::log10(kPeak * kPeak / mse);
    return quality;
}

}  // namespace

PictureArea wholeFrame(const Frame& frame) { return {0, 0, frame.width, frame.height}; }

PictureArea pictureArea(const Placement& p) {
    // Signed arithmetic, since a placement may start left of or above the screen: left -10 with a
    // scaled width of 100 leaves columns 0 to 89, a width of 90.
    const int left = std::max(0, p.left), top = std::max(0, p.top);
    const int right = std::min(int(kScreenWidth), p.left + p.scaledWidth);
    const int bottom = std::min(int(kScreenHeight), p.top + p.scaledHeight);
    // With no overlap this returns the default PictureArea, which spans the whole screen and is
    // not empty.
    if (right <= left || bottom <= top) return {};
    return {std::size_t(left), std::size_t(top), std::size_t(right - left), std::size_t(bottom - top)};
}

// The initialisers depend on one another: area_ is clipped first, reference_ is cropped by it, and
// artefacts_ and lightness_ are made from the crop. Members are initialised in the order the class
// declares them, so that order must stay.
QualityReference::QualityReference(const Frame& frame, const PictureArea& area)
    : area_(within(frame, area)), reference_(cropped(frame, area_)), artefacts_(reference_),
      lightness_(lightnessOf(reference_)) {
    const std::size_t w = reference_.width, h = reference_.height;
    const std::vector<float> broad = blurred(lightness_, w, h, kTextureBlur);
    std::vector<float> detail(lightness_.size());
    // The squared distance from the local mean. A steady ramp equals its own blur away from the
    // edges, so its detail there is about 0 and it counts as smooth whatever its slope.
    for (std::size_t i = 0; i < detail.size(); ++i) detail[i] = (lightness_[i] - broad[i]) * (lightness_[i] - broad[i]);
    const std::vector<float> texture = blurred(detail, w, h, kTextureSpread);
    smooth_.resize(texture.size());
    for (std::size_t i = 0; i < texture.size(); ++i) {
        // The blurred squares are a local mean square, and the root makes it an RMS in L* units,
        // comparable with the threshold.
        smooth_[i] = std::sqrt(texture[i]) < kSmoothTexture ? 1.0F : 0.0F;
        smoothCount_ += smooth_[i] > 0 ? 1U : 0U;
    }
    // Must use the same blur as the drift in measure(), which divides by it.
    smoothNear_ = blurred(smooth_, w, h, kDriftBlur);
}

PictureQuality QualityReference::measure(const Frame& shown, bool withArtefacts) const {
    const Frame picture = cropped(shown, area_);
    PictureQuality quality = ssimAndPsnr(reference_, picture);
    if (withArtefacts) quality.seen = artefacts_.measure(picture);
    // Banding stays 0 where there is nothing smooth to judge. This also covers an empty picture,
    // which would divide by a size of 0 below.
    if (smoothCount_ == 0) return quality;
    const std::size_t w = reference_.width, h = reference_.height;
    std::vector<float> error = lightnessOf(picture);
    for (std::size_t i = 0; i < error.size(); ++i) error[i] -= lightness_[i];
    // The error keeps its sign until after this blur, so neighbouring pixels that are too light
    // and too dark cancel out, as in a dither pattern.
    error = blurred(error, w, h, kErrorBlur);
    std::vector<float> smoothError(error.size());
    // Errors outside the smooth area are zeroed so that they cannot leak into the drift of smooth
    // pixels nearby.
    for (std::size_t i = 0; i < error.size(); ++i) smoothError[i] = error[i] * smooth_[i];
    const std::vector<float> drift = blurred(smoothError, w, h, kDriftBlur);
    double excess = 0;
    for (std::size_t i = 0; i < error.size(); ++i) {
        if (smooth_[i] == 0) continue;
        // The quotient is the weighted mean error of the smooth pixels around this one. A shade 2
        // L* too dark everywhere gives drift = -2 * smoothNear_, so slow is -2 and nothing is left
        // to count.
        const double slow = smoothNear_[i] > 0 ? drift[i] / smoothNear_[i] : 0;
        // An error of 1.0 over a drift of 0.2 leaves 0.8, of which 0.5 exceeds the unseen 0.3.
        excess += std::max(0.0, std::abs(error[i] - slow) - kUnseenError);
    }
    // The divisor is every pixel, not just the smooth ones: an excess of 0.5 over a smooth half of
    // the picture scores 25.
    quality.banding = 100 * excess / double(error.size());
    return quality;
}

PictureQuality measureQuality(const Frame& reference, const Frame& shown) {
    // Rebuilds the reference's masks and blurs on each call; to score many pictures against one
    // frame, keep a QualityReference instead. The visible artefacts are measured too, as measure()
    // does by default.
    return QualityReference(reference, wholeFrame(reference)).measure(shown);
}

Frame shownFrame(const DacPalette& palette, const Indices& indices, std::size_t width, std::size_t height) {
    Frame frame = blankFrame(width, height);
    // Needs an index for each pixel of the frame; neither their number nor their range is checked
    // here.
    for (std::size_t i = 0; i < frame.pixelCount(); ++i) frame.pixels[i] = palette.shown(indices[i]);
    return frame;
}

}  // namespace lumacoil::photo
