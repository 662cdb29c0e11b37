// How close what the screen shows is to the frame: SSIM, PSNR and a banding index.
//
// SSIM is computed as scikit-image's structural_similarity does by default, so the figures
// compare with the benchmark's: a 7 x 7 uniform window, sample covariance, K1 = 0.01,
// K2 = 0.03, data range 255, the mean over the window positions that lie wholly inside the
// picture, per channel, then the mean of the three channels.
//
// SSIM hardly sees the bands a smooth gradient falls into when it has too few colours, so the
// banding index looks for them where the frame is smooth. It takes the lightness error (CIELAB
// L*) between screen and frame after a Gaussian blur of 1 pixel (the eye does not resolve a
// checkerboard of DAC levels), less its slow drift (the error's blur of 16 pixels over the smooth
// area: a gradient a shade too dark everywhere shows no band), and counts it only where the frame
// has almost no texture (its L* less its blur of 2 pixels, RMS over 3 pixels, below 0.5, so a
// ramp of any slope stays in). The index is 100 x the mean over the picture of what |error| has
// above 0.3 L* where it is smooth (elsewhere nothing), so a band counts by the share of the
// picture it spoils. Bands begin to show at about 2.5.
//
// Beside them, the visible artefacts of photo/quality/visible_artefacts.hpp: bands and speckle
// as the eye weighs them, which the search's choice of dither goes by.
//
// The scores are taken over the picture area only: the bars that fill the rest of the screen
// are the background colour exactly and would only make any picture look better.
#pragma once

#include <cstddef>
#include <vector>

#include "photo/palette/dac_palette.hpp"
#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"
#include "photo/quality/visible_artefacts.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

struct PictureQuality {
    double ssim = 0;     // 1 for identical pictures
    double psnr = 0;     // in dB; 99 for identical pictures
    double banding = 0;  // 0 for identical pictures; bands show from about 2.5
    VisibleArtefacts seen{};  // what the eye sees go wrong where the frame is smooth
};

// Where the picture lies in the frame; the rest is bars.
struct PictureArea {
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t width = kScreenWidth;
    std::size_t height = kScreenHeight;
    friend bool operator==(const PictureArea&, const PictureArea&) = default;
};

// The whole of a frame.
[[nodiscard]] PictureArea wholeFrame(const Frame& frame);
// The part of the screen a placed picture covers, bars left out.
[[nodiscard]] PictureArea pictureArea(const Placement& placement);

// What pictures are scored against: a frame's picture area, with what the banding index needs
// of it worked out once for every picture measured against it.
class QualityReference {
public:
    QualityReference(const Frame& frame, const PictureArea& area);
    // `shown` has the frame's size; only its picture area counts.
    // The visible artefacts are measured only `withArtefacts` (else left at 0): a search reads
    // them of a few candidates alone.
    [[nodiscard]] PictureQuality measure(const Frame& shown, bool withArtefacts = true) const;

private:
    PictureArea area_;
    Frame reference_;                 // the picture area alone
    ArtefactReference artefacts_;     // of the picture area
    std::vector<float> lightness_;    // its L*
    std::vector<float> smooth_;       // 1 where it is smooth, else 0
    std::vector<float> smoothNear_;   // the smooth share near each pixel: the drift's weights
    std::size_t smoothCount_ = 0;
};

// The two frames have one size; below 7 pixels on a side the SSIM window is as large as the
// frame. The whole frame is the picture.
[[nodiscard]] PictureQuality measureQuality(const Frame& reference, const Frame& shown);

// What the screen shows for these indices with this palette, in a frame of the given size.
[[nodiscard]] Frame shownFrame(const DacPalette& palette, const Indices& indices,
                               std::size_t width = kScreenWidth, std::size_t height = kScreenHeight);

}  // namespace lumacoil::photo
