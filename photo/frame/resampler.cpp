/*
 * Resizes a picture fed one row at a time, holding only the output window and one scratch row. The
 * constructor works out the weights and turns the vertical ones round, so that each source row
 * lists the output rows it feeds. Each added row is scaled across, then summed by weight into
 * those rows. Rows must therefore come in order from the top, and the output is complete only
 * after the last source row that has a share.
 */
#include "photo/frame/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "photo/maths/portable_math.hpp"

namespace lumacoil::photo {

namespace {

constexpr double kLanczosLobes = 3;

double sinc(double x) {
    // The limit at 0, where the division below would be 0 / 0.
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return sineNearZero(px) / px;
}

double lanczos(double x) { return std::abs(x) < kLanczosLobes ? sinc(x) * sinc(x / kLanczosLobes) : 0; }

// The source pixel under output pixel x's centre; in whole blocks, exactly x / block.
int nearestSource(int x, int in, int out) {
    // The centre (x + 0.5) * in / out, doubled to stay in whole numbers: from 4 to 8 pixels, x = 5
    // gives 11 * 4 / 16 = 2.
    return static_cast<int>((2 * static_cast<long long>(x) + 1) * in / (2LL * out));
}

}  // namespace

std::vector<RowResampler::Taps> RowResampler::tapsFor(int in, int out, int firstOut, int count) {
    const double scale = double(in) / out;
    // Shrinking stretches the kernel so that no source pixel is skipped; enlarging keeps its own
    // width. From 640 to 320 the support is 6, and x = 10 has its centre at 21 and takes source
    // pixels 15 to 26.
    const double widening = std::max(1.0, scale);
    const double support = kLanczosLobes * widening;
    std::vector<Taps> all(static_cast<std::size_t>(count));
    // x counts in the whole output, not the window, so a window gets the same weights as that part
    // of the full picture.
    for (int x = firstOut; x < firstOut + count; ++x) {
        const double centre = (x + 0.5) * scale;
        const int first = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        const int last = std::min(in, static_cast<int>(std::floor(centre + support + 0.5)));
        Taps& taps = all[static_cast<std::size_t>(x - firstOut)];
        taps.first = first;
        std::vector<double> weights;
        double total = 0;
        for (int i = first; i < last; ++i) {
            weights.push_back(lanczos((i + 0.5 - centre) / widening));
            total += weights.back();
        }
        // Dividing by the total keeps a flat area at its level, also at the borders, where the
        // taps outside the source are cut off.
        for (double weight : weights) taps.weights.push_back(static_cast<float>(total != 0 ? weight / total : weight));
    }
    return all;
}

RowResampler::RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, ResampleKernel kernel)
    : RowResampler(inWidth, inHeight, outWidth, outHeight, channels, kernel, {0, 0, outWidth, outHeight}) {}

RowResampler::RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, ResampleKernel kernel,
                           const OutputWindow& window)
    : inWidth_(inWidth), inHeight_(inHeight), outWidth_(outWidth), channels_(channels),
      window_(window), kernel_(kernel), shares_(static_cast<std::size_t>(std::max(inHeight, 0))),
      acrossRow_(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(channels)),
      out_(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height) *
           static_cast<std::size_t>(channels)) {
    if (kernel == ResampleKernel::Nearest) {
        for (int y = 0; y < window.height; ++y) {
            // One source row for each output row: enlarging gives a source row several shares,
            // shrinking leaves some with none.
            shares_[static_cast<std::size_t>(nearestSource(window.top + y, inHeight, outHeight))].push_back({y, 1});
        }
        // across_ stays empty for this kernel, so resampleAcross must test the kernel before it
        // reads any taps.
        return;
    }
    across_ = tapsFor(inWidth, outWidth, window.left, window.width);
    const std::vector<Taps> down = tapsFor(inHeight, outHeight, window.top, window.height);
    for (int y = 0; y < window.height; ++y) {
        const Taps& taps = down[static_cast<std::size_t>(y)];
        for (std::size_t i = 0; i < taps.weights.size(); ++i) {
            shares_[static_cast<std::size_t>(taps.first) + i].push_back({y, taps.weights[i]});
        }
    }
}

void RowResampler::resampleAcross(const float* row) {
    const auto channels = static_cast<std::size_t>(channels_);
    for (int x = 0; x < window_.width; ++x) {
        float* target = acrossRow_.data() + static_cast<std::size_t>(x) * channels;
        if (kernel_ == ResampleKernel::Nearest) {
            const float* source =
                row + static_cast<std::size_t>(nearestSource(window_.left + x, inWidth_, outWidth_)) * channels;
            std::copy(source, source + channels, target);
            continue;
        }
        const Taps& taps = across_[static_cast<std::size_t>(x)];
        // The scratch row still holds the previous source row's sums.
        std::fill(target, target + channels, 0.0F);
        const float* source = row + static_cast<std::size_t>(taps.first) * channels;
        for (const float weight : taps.weights) {
            for (std::size_t c = 0; c < channels; ++c) target[c] += weight * source[c];
            source += channels;
        }
    }
}

void RowResampler::addRow(const float* row) {
    if (nextRow_ >= inHeight_) return;
    const std::vector<Share>& shares = shares_[static_cast<std::size_t>(nextRow_++)];
    // The row is already counted, so skipping its work keeps later rows in step.
    if (shares.empty()) return;
    resampleAcross(row);
    const std::size_t rowSize = acrossRow_.size();
    for (const Share& share : shares) {
        float* target = out_.data() + static_cast<std::size_t>(share.row) * rowSize;
        // Lanczos weights can be negative, so a sum may leave the input's range; it is not clamped
        // here.
        for (std::size_t i = 0; i < rowSize; ++i) target[i] += share.weight * acrossRow_[i];
    }
}

}  // namespace lumacoil::photo
