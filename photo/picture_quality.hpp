// How close what the screen shows is to the frame: SSIM and PSNR.
//
// SSIM is computed as scikit-image's structural_similarity does by default, so the figures
// compare with the benchmark's: a 7 x 7 uniform window, sample covariance, K1 = 0.01,
// K2 = 0.03, data range 255, the mean over the window positions that lie wholly inside the
// picture, per channel, then the mean of the three channels.
#pragma once

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"
#include "photo/run_aware_remap.hpp"

namespace lumacoil::photo {

struct PictureQuality {
    double ssim = 0;  // 1 for identical pictures
    double psnr = 0;  // in dB; 99 for identical pictures
};

// The two frames have one size; below 7 pixels on a side the window is as large as the frame.
[[nodiscard]] PictureQuality measureQuality(const Frame& reference, const Frame& shown);

// What the screen shows for these indices with this palette, in a frame of the given size.
[[nodiscard]] Frame shownFrame(const DacPalette& palette, const Indices& indices,
                               std::size_t width = kScreenWidth, std::size_t height = kScreenHeight);

}  // namespace lumacoil::photo
