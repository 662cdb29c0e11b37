// The quality measures: SSIM as scikit-image measures it, PSNR, and the banding index.
#include <gtest/gtest.h>
#include <vips/vips8>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <set>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "photo/palette/dac_palette.hpp"
#include "photo/frame/framing.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/colour/colour_weights.hpp"
#include "photo/remap/least_cost_path.hpp"
#include "photo/remap/run_aware_remap.hpp"
#include "photo/frame/scaling.hpp"
#include "photo/search/setting_search.hpp"
#include "photo/output/viewer_program.hpp"
#include "tests/photo/picture_fixtures.hpp"
#include "tests/photo/stream_bytes.hpp"
#include "tests/support/programs.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

TEST(PictureQuality, IsPerfectForTheSamePictureAndFallsWithNoise) {
    const Frame frame = gradientFrame();
    const PictureQuality same = measureQuality(frame, frame);
    EXPECT_DOUBLE_EQ(same.ssim, 1.0);
    EXPECT_EQ(same.psnr, 99);
    Frame shifted = frame;
    for (auto& p : shifted.pixels) p.red = static_cast<std::uint8_t>(std::min(255, p.red + 10));
    const PictureQuality off = measureQuality(frame, shifted);
    EXPECT_LT(off.ssim, 1.0);
    EXPECT_NEAR(off.psnr, 10 * std::log10(255.0 * 255.0 / (100.0 / 3)), 0.5);
    EXPECT_LT(measureQuality(frame, noiseFrame(1)).ssim, 0.1);
}

// SSIM as scikit-image computes it, on a frame small enough to work out there: the value below
// is what python3-skimage 0.19.3 printed for the same two frames, with
//   python3 -c 'import numpy as np; from skimage.metrics import structural_similarity as s
//   w, h = 16, 10; a = np.zeros((h, w, 3), np.uint8); b = a.copy()
//   for y in range(h):
//     for x in range(w):
//       r = [(x*29 + y*13) % 256, (x*x*3 + y*41) % 256, (x*y*7 + 60) % 256]
//       for c in range(3): a[y, x, c] = r[c]; b[y, x, c] = min(255, max(0, r[c] + (x*5 + y*3 + c*7) % 81 - 40))
//   print(repr(s(a, b, channel_axis=2, data_range=255)))'
// (with population covariance instead it prints 0.960580274291528).
TEST(PictureQuality, SsimIsScikitImagesStructuralSimilarity) {
    Frame reference = blankFrame(16, 10);
    Frame shown = blankFrame(16, 10);
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            const std::size_t r[3] = {(x * 29 + y * 13) % 256, (x * x * 3 + y * 41) % 256, (x * y * 7 + 60) % 256};
            std::uint8_t noisy[3];
            for (std::size_t c = 0; c < 3; ++c) {
                const long value = long(r[c]) + long((x * 5 + y * 3 + c * 7) % 81) - 40;
                noisy[c] = static_cast<std::uint8_t>(std::clamp(value, 0L, 255L));
            }
            reference.pixels[y * 16 + x] = {std::uint8_t(r[0]), std::uint8_t(r[1]), std::uint8_t(r[2])};
            shown.pixels[y * 16 + x] = {noisy[0], noisy[1], noisy[2]};
        }
    }
    EXPECT_NEAR(measureQuality(reference, shown).ssim, 0.9605759197590166, 1e-12);
}


TEST(PictureQuality, BandingShowsOnASmoothGradientWhereSsimHardlyDoes) {
    const Frame ramp = linearRamp();
    Frame dac = ramp;
    for (Rgb& p : dac.pixels) {
        p = {widenDacValue(nearestDacLevel(p.red)), widenDacValue(nearestDacLevel(p.green)),
             widenDacValue(nearestDacLevel(p.blue))};
    }
    const PictureQuality levels = measureQuality(ramp, dac);
    const DacPalette few = proposePalette(ramp, 16, false, {});
    const PictureQuality bands = measureQuality(ramp, shownFrame(few, remapFrame(ramp, few, CheapestRemap{}).indices));
    EXPECT_LT(levels.banding, kVisibleBanding);
    EXPECT_GT(bands.banding, 10 * kVisibleBanding);
    EXPECT_GT(bands.ssim, 0.95);
    EXPECT_EQ(measureQuality(ramp, ramp).banding, 0);
    // Texture hides bands: noise is not counted as banding.
    const Frame textured = texturedFrame();
    EXPECT_EQ(measureQuality(textured, noiseFrame(5)).banding, 0);
}

}  // namespace
}  // namespace lumacoil::photo
