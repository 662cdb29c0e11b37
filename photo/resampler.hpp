// One resampler for every picture, shrunk or enlarged: rows go in one at a time, top first,
// and only the output is kept, so a picture too large for memory is scaled as it is decoded.
//
// Lanczos 3, separable: each output pixel's centre maps to (x + 0.5) * in / out in the source
// (as Pillow and ImageMagick map it, so a picture stays centred however it is scaled), and on
// an axis that shrinks the kernel widens by the scale, so every source pixel counts. Nearest:
// each output pixel is the source pixel under its centre. Samples are floats, any number a
// pixel (premultiplied RGBA for the loader, RGB for a picture scaled in memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumacoil::photo {

enum class ResampleKernel : std::uint8_t { Lanczos3, Nearest };

// The part of the output that is computed: a picture cut to the screen needs no more.
struct OutputWindow {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class RowResampler {
public:
    RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, ResampleKernel kernel);
    // Only `window` of the outWidth x outHeight output, which it must lie in.
    RowResampler(int inWidth, int inHeight, int outWidth, int outHeight, int channels, ResampleKernel kernel,
                 const OutputWindow& window);

    // The next source row: inWidth pixels of `channels` samples.
    void addRow(const float* row);

    // The window's size.
    int width() const { return window_.width; }
    int height() const { return window_.height; }
    // The window of the output, row by row, once every source row has been added.
    const std::vector<float>& result() const { return out_; }

private:
    struct Taps {
        int first = 0;
        std::vector<float> weights;
    };
    // What each source row gives: the output rows it weighs in and with what weight.
    struct Share {
        int row = 0;
        float weight = 0;
    };
    // The taps of output pixels first to first + count - 1 of `out`.
    static std::vector<Taps> tapsFor(int in, int out, int first, int count);
    void resampleAcross(const float* row);

    int inWidth_, inHeight_, outWidth_, channels_;
    OutputWindow window_;
    ResampleKernel kernel_;
    int nextRow_ = 0;
    std::vector<Taps> across_;
    std::vector<std::vector<Share>> shares_;  // by source row
    std::vector<float> acrossRow_;
    std::vector<float> out_;
};

}  // namespace lumacoil::photo
