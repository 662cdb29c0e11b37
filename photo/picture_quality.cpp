/*
 * Scores a shown frame against a reference by mean SSIM and PSNR, and turns palette indices back
 * into a frame that can be scored. For each channel a summed-area table of values, squares and
 * products is filled once, and each window's statistics are then read from its corners, so a
 * window costs the same whatever its size. The three channels share one table and must run one
 * after another, since each fill overwrites the last. Both frames need the same size, which
 * nothing here checks.
 */
#include "photo/picture_quality.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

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

    // Rows go from top to bottom because each entry is the running sum of its own row plus the
    // finished entry above it. Every entry outside row 0 and column 0 is rewritten, so the table
    // needs no clearing between channels.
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

    // Taking off the strip to the left and the strip above removes their shared corner twice, so
    // it is added back once. left + window_ may equal the width, which is the table's last column,
    // and likewise for the height.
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

double channelSsim(SummedMoments& sums, const Frame& reference, const Frame& shown, int which, std::size_t window) {
    sums.fill(reference, shown, which);
    const double n = double(window * window);
    // Sample covariance, as scikit-image takes it; a window of one pixel has none.
    const double covarianceNorm = window > 1 ? n / (n - 1) : 1;
    // c1 and c2 keep the quotient defined in flat dark windows: where both frames are black the
    // term is c1 * c2 / (c1 * c2) = 1, not 0 / 0.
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
    // At least one window was counted, because the window exceeds neither side: an 8 x 8 frame
    // with a window of 7 has 2 x 2 = 4.
    return total / static_cast<double>(windows);
}

}  // namespace

PictureQuality measureQuality(const Frame& reference, const Frame& shown) {
    PictureQuality quality;
    const std::size_t count = reference.pixelCount();
    // Leaves before an empty frame could give a window of 0 and divisions by zero.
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
    // An error of one level in every channel of every pixel gives an mse of 1 and 10 *
    // log10(65025), about 48.13 dB.
    quality.psnr = mse == 0 ? kIdenticalPsnr : 10 * std::log10(kPeak * kPeak / mse);
    return quality;
}

Frame shownFrame(const DacPalette& palette, const Indices& indices, std::size_t width, std::size_t height) {
    Frame frame = blankFrame(width, height);
    // The loop follows the frame's size, so indices must hold an entry for each of its pixels.
    for (std::size_t i = 0; i < frame.pixelCount(); ++i) frame.pixels[i] = palette.shown(indices[i]);
    return frame;
}

}  // namespace lumacoil::photo
