#include "photo/quality/visible_artefacts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace lumacoil::photo {
namespace {

// CIELAB L* (D65) of the sRGB grey v, in tenths: a table, so that no C library's pow or cbrt
// decides a figure that must be the same in every build. Made once from the sRGB curve and
// the L* formula (photo/cielab.hpp), rounded.
constexpr std::array<std::int16_t, 256> kChannelLightness = {
    0,   3,   5,   8,   11,  14,  16,  19,  22,  25,  27,  30,  33,  36,  40,  43,
    47,  51,  55,  59,  63,  68,  72,  77,  82,  88,  93,  98,  103, 108, 113, 118,
    123, 127, 132, 137, 142, 147, 152, 156, 161, 166, 171, 175, 180, 185, 189, 194,
    199, 203, 208, 212, 217, 222, 226, 231, 235, 240, 244, 249, 253, 258, 262, 267,
    271, 275, 280, 284, 289, 293, 297, 302, 306, 310, 315, 319, 323, 327, 332, 336,
    340, 345, 349, 353, 357, 361, 366, 370, 374, 378, 382, 387, 391, 395, 399, 403,
    407, 411, 416, 420, 424, 428, 432, 436, 440, 444, 448, 452, 456, 460, 464, 468,
    472, 476, 480, 484, 488, 492, 496, 500, 504, 508, 512, 516, 520, 524, 528, 532,
    536, 540, 544, 548, 551, 555, 559, 563, 567, 571, 575, 579, 583, 586, 590, 594,
    598, 602, 606, 609, 613, 617, 621, 625, 628, 632, 636, 640, 644, 647, 651, 655,
    659, 662, 666, 670, 674, 677, 681, 685, 689, 692, 696, 700, 704, 707, 711, 715,
    718, 722, 726, 729, 733, 737, 740, 744, 748, 751, 755, 759, 762, 766, 770, 773,
    777, 781, 784, 788, 792, 795, 799, 802, 806, 810, 813, 817, 820, 824, 828, 831,
    835, 838, 842, 846, 849, 853, 856, 860, 863, 867, 871, 874, 878, 881, 885, 888,
    892, 895, 899, 902, 906, 909, 913, 916, 920, 923, 927, 930, 934, 937, 941, 944,
    948, 951, 955, 958, 962, 965, 969, 972, 976, 979, 983, 986, 990, 993, 997, 1000,
};

// The channels' unit: one L* is this many (8 for the lightness's weights, 10 for the table's
// tenths); the opponent colours weigh half as much, as the eye resolves colour more coarsely.
constexpr double kUnitsPerLightness = 80;
// The eye's blur of a pixel pattern; speckle is the error less it, unblurred (radius 0).
constexpr int kEyeRadius = 4;
constexpr int kSpeckleRadius = 0;
// Thresholds of visibility: the slope of a blurred error (L* per pixel; a step of 0.5 L*
// blurred by the eye's filter climbs about this steeply) and the size of a speckle (L*; low,
// since the speckle's own scale, a tenth of the bands', keeps a fine dither of neighbouring
// DAC levels well below the bands it hides).
constexpr double kVisibleSlope = 0.12;
constexpr double kVisibleSpeckle = 0.3;
// The frame's own detail (RMS, L*) at which bands and noise are half as visible.
constexpr double kMaskingDetail = 1.0;
// Both figures are a multiple of a mean over the picture, so that they count by the share it
// spoils: bands 100 x, speckle 10 x, as the eye weighs a pixel's speckle against the edge of a
// band of the same contrast (which runs on through the area; set by eye on the bench set's
// crops, so that a dither of half strength wins where bands show and loses on flat art and at
// full strength).
constexpr double kBandingScale = 100;
constexpr double kNoiseScale = 10;

using Plane = std::vector<std::int64_t>;

ArtefactReference::Channels channelsOf(const Frame& frame) {
    ArtefactReference::Channels channels;
    const std::size_t n = frame.pixelCount();
    channels.lightness.resize(n);
    channels.redGreen.resize(n);
    channels.yellowBlue.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t r = kChannelLightness[frame.pixels[i].red];
        const std::int32_t g = kChannelLightness[frame.pixels[i].green];
        const std::int32_t b = kChannelLightness[frame.pixels[i].blue];
        channels.lightness[i] = 2 * r + 5 * g + b;
        channels.redGreen[i] = 4 * (r - g);
        channels.yellowBlue[i] = 2 * (r + g) - 4 * b;
    }
    return channels;
}

// The binomial weights of a filter of `radius`: the row 2 x radius of Pascal's triangle, whose
// sum is 4^radius; in integers, so that every build sums them alike.
std::vector<std::int64_t> binomialWeights(int radius) {
    std::vector<std::int64_t> weights{1};
    for (int step = 0; step < 2 * radius; ++step) {
        std::vector<std::int64_t> next(weights.size() + 1, 0);
        for (std::size_t k = 0; k < weights.size(); ++k) {
            next[k] += weights[k];
            next[k + 1] += weights[k];
        }
        weights = std::move(next);
    }
    return weights;
}

// A binomial blur of `radius`, rows then columns, the edge pixels repeated outwards; the result
// is 16^radius times the blurred values (exact: no rounding).
template <typename Value>
Plane binomialBlur(const std::vector<Value>& values, std::size_t width, std::size_t height, int radius) {
    const std::vector<std::int64_t> weights = binomialWeights(radius);
    const auto clampedAt = [](std::ptrdiff_t at, std::size_t length) {
        return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(length) - 1));
    };
    Plane across(values.size()), result(values.size());
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += weights[static_cast<std::size_t>(k + radius)] *
                       std::int64_t{values[y * width + clampedAt(static_cast<std::ptrdiff_t>(x) + k, width)]};
            }
            across[y * width + x] = sum;
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                sum += weights[static_cast<std::size_t>(k + radius)] *
                       across[clampedAt(static_cast<std::ptrdiff_t>(y) + k, height) * width + x];
            }
            result[y * width + x] = sum;
        }
    }
    return result;
}

// How visible an artefact is at each pixel of the frame: 1 where the frame is flat, falling as
// its own detail (its lightness less the eye's blur of it, RMS nearby) passes kMaskingDetail.
std::vector<double> visibilityOf(const std::vector<std::int32_t>& lightness, std::size_t width, std::size_t height) {
    const Plane blurred = binomialBlur(lightness, width, height, kEyeRadius);
    const std::int64_t scale = std::int64_t{1} << (4 * kEyeRadius);
    std::vector<std::int64_t> detailSquared(lightness.size());
    for (std::size_t i = 0; i < lightness.size(); ++i) {
        // In units of 1/16 of a channel unit, so that the square of a picture's largest detail
        // and its blur's 16^4 weights stay far inside 64 bits.
        const std::int64_t detail = (std::int64_t{lightness[i]} * scale - blurred[i]) / (scale / 16);
        detailSquared[i] = detail * detail;
    }
    const Plane nearby = binomialBlur(detailSquared, width, height, kEyeRadius);
    const double toLightnessSquared = double(scale) * 256 * kUnitsPerLightness * kUnitsPerLightness;
    std::vector<double> visibility(lightness.size());
    for (std::size_t i = 0; i < visibility.size(); ++i) {
        const double detail = double(nearby[i]) / toLightnessSquared;
        visibility[i] = 1 / (1 + detail / (kMaskingDetail * kMaskingDetail));
    }
    return visibility;
}

// The error of one channel, screen less frame.
std::vector<std::int32_t> errorOf(const std::vector<std::int32_t>& shown, const std::vector<std::int32_t>& reference) {
    std::vector<std::int32_t> error(shown.size());
    for (std::size_t i = 0; i < error.size(); ++i) error[i] = shown[i] - reference[i];
    return error;
}

struct BlurredErrors {
    std::array<Plane, 3> eye;      // x 16^kEyeRadius
    std::array<Plane, 3> speckle;  // x 16^kSpeckleRadius
};

BlurredErrors blurredErrors(const ArtefactReference::Channels& shown, const ArtefactReference::Channels& reference,
                            std::size_t width, std::size_t height) {
    const std::array<std::vector<std::int32_t>, 3> errors = {errorOf(shown.lightness, reference.lightness),
                                                             errorOf(shown.redGreen, reference.redGreen),
                                                             errorOf(shown.yellowBlue, reference.yellowBlue)};
    BlurredErrors blurred;
    for (std::size_t c = 0; c < 3; ++c) {
        blurred.eye[c] = binomialBlur(errors[c], width, height, kEyeRadius);
        blurred.speckle[c] = binomialBlur(errors[c], width, height, kSpeckleRadius);
    }
    return blurred;
}

// The slope of the eye's blurred error at pixel (x, y), in L* per pixel (central differences,
// all three channels); 0 on the picture's edge.
double slopeAt(const std::array<Plane, 3>& eye, std::size_t width, std::size_t height, std::size_t x, std::size_t y) {
    if (x == 0 || y == 0 || x + 1 == width || y + 1 == height) return 0;
    const std::size_t i = y * width + x;
    // Squares in units of 1/256 of the blur's scale: exact in 64 bits for any frame.
    std::int64_t sum = 0;
    for (const Plane& plane : eye) {
        const std::int64_t dx = (plane[i + 1] - plane[i - 1]) / 256, dy = (plane[i + width] - plane[i - width]) / 256;
        sum += dx * dx + dy * dy;
    }
    const double scale = double(std::int64_t{1} << (4 * kEyeRadius)) / 256;
    return std::sqrt(double(sum)) / (2 * scale * kUnitsPerLightness);
}

// The speckle at pixel i: the error (its speckle blur) less its eye blur, in L*.
double speckleAt(const BlurredErrors& blurred, std::size_t i) {
    constexpr std::int64_t kToEyeScale = std::int64_t{1} << (4 * (kEyeRadius - kSpeckleRadius));
    std::int64_t sum = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::int64_t fine = (blurred.speckle[c][i] * kToEyeScale - blurred.eye[c][i]) / 256;
        sum += fine * fine;
    }
    const double scale = double(std::int64_t{1} << (4 * kEyeRadius)) / 256;
    return std::sqrt(double(sum)) / (scale * kUnitsPerLightness);
}

}  // namespace

ArtefactReference::ArtefactReference(const Frame& frame)
    : width_(frame.width), height_(frame.height), reference_(channelsOf(frame)),
      visibility_(visibilityOf(reference_.lightness, width_, height_)) {}

VisibleArtefacts ArtefactReference::measure(const Frame& shown) const {
    if (shown.width != width_ || shown.height != height_) {
        throw std::invalid_argument("ArtefactReference::measure: the frames differ in size");
    }
    const BlurredErrors blurred = blurredErrors(channelsOf(shown), reference_, width_, height_);
    double banding = 0, noise = 0;
    for (std::size_t y = 0; y < height_; ++y) {
        for (std::size_t x = 0; x < width_; ++x) {
            const std::size_t i = y * width_ + x;
            banding += visibility_[i] * std::max(0.0, slopeAt(blurred.eye, width_, height_, x, y) - kVisibleSlope);
            noise += visibility_[i] * std::max(0.0, speckleAt(blurred, i) - kVisibleSpeckle);
        }
    }
    const double pixels = double(std::max<std::size_t>(1, width_ * height_));
    return {.banding = kBandingScale * banding / pixels, .noise = kNoiseScale * noise / pixels};
}

VisibleArtefacts measureArtefacts(const Frame& reference, const Frame& shown) {
    return ArtefactReference(reference).measure(shown);
}

}  // namespace lumacoil::photo
