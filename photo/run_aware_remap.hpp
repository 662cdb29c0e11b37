// The run-aware remap: each pixel of the frame gets a palette index, chosen for what this
// format stores cheaply as well as for its colour.
//
// The pixel stream (codec/encoder.hpp): a literal costs 1 byte, a run of 2 to 253 equal pixels
// 2 bytes, runs go on across row ends, and only colours with an escape code can be run-coded.
// A run that ends in a pair (a length of 3k + 2) sends the pixel after it as a literal whatever
// it is, so the next colour's stretch starts one pixel later; and no pair or triple starts at
// the picture's last three pixels. Escape codes are the unused indices, min(used, unused) of
// them, given to the most frequent colours: with 128 colours or fewer every colour has one,
// with more only 256 - used do.
//
// Three remaps use that, over the pixels in stream order, rows joined:
// - cheapestRemap: a dynamic programme finds the mapping of least colour error + bytePrice x
//   bytes for the whole picture, the bytes counted exactly as the encoder writes them (runs
//   longer than 253 aside, whose lengths are followed along one path per state); at a price
//   of 0 it is the nearest-colour remap;
// - ssimAwareRemap: the same dynamic programme, with the colour error weighed as SSIM sees it
//   (see SsimAwareRemap below);
// - greedyRemap: a pixel keeps the colour of the run before it while that colour is at most
//   `tolerance` worse than its nearest one, and a run starts with the allowed colour that stays
//   allowed longest. It is the one that works with dithering (error diffusion, Floyd-Steinberg
//   weights, scaled by `dither`), which breaks runs and so is off unless asked for. With a
//   tolerance and dither of 0 each pixel gets its nearest colour.
// A RemapMethod is one of the three with its setting; remapFrame runs whichever it holds.
//
// Pure: the same frame, palette and method always give the same indices. Frames of any size.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"

namespace lumacoil::photo {

struct CheapestRemap {
    // The colour error (squared colourDistance) one byte of the file is worth.
    double bytePrice = 0;
    friend bool operator==(const CheapestRemap&, const CheapestRemap&) = default;
};

struct GreedyRemap {
    // How much more colour error (in 8-bit levels, weighted as colourDistance does) a pixel may
    // take to continue the run before it; 0 is a plain nearest-colour remap.
    double tolerance = 0;
    // 0 to 1: the share of each pixel's colour error passed on to the pixels not yet mapped.
    double dither = 0;
    friend bool operator==(const GreedyRemap&, const GreedyRemap&) = default;
};

// The cheapest remap of the error SSIM sees, majorised and minimised: SSIM's loss over each
// 7 x 7 window is close to a quadratic in the error (its spread against the frame's own
// contrast, its mean against the frame's lightness), which is bounded above by a weighted
// squared error per pixel, with weights and targets from box filters of the frame and of the
// picture so far; the dynamic programme minimises that + bytePrice x bytes exactly, and again
// from its result. Texture hides error and a flat area shows it, so runs go where SSIM does not
// look. A guard of kColourGuard of a flat window's weight on the plain squared error keeps the
// colours true (without it a cat's green eyes turned tan). The palette stays as it is; at a
// price of 0 it is the nearest-colour remap.
struct SsimAwareRemap {
    double bytePrice = 0;
    friend bool operator==(const SsimAwareRemap&, const SsimAwareRemap&) = default;
};
inline constexpr double kColourGuard = 0.3;

using RemapMethod = std::variant<CheapestRemap, GreedyRemap, SsimAwareRemap>;

// The method's one setting, the byte price or the tolerance: what a search steps through.
[[nodiscard]] double settingOf(const RemapMethod& method);
// The method at `share` (0 to 1) of the way from `low` to `high`, which are of one kind.
[[nodiscard]] RemapMethod methodBetween(const RemapMethod& low, const RemapMethod& high, double share);

using Indices = std::vector<std::uint8_t>;  // one per pixel of the frame, each below the palette's size

// The distance between two colours in 8-bit levels, green weighted most and blue least, as the
// eye sees differences: sqrt((2 dr^2 + 4 dg^2 + 3 db^2) / 9).
[[nodiscard]] double colourDistance(double dr, double dg, double db);

// Each pixel's nearest palette entry and its distance: the plain remap, and what the run-aware
// one measures its choices against. It does not depend on the settings, so a search over
// tolerances works it out once per palette.
struct NearestColours {
    Indices index;                // one per pixel
    std::vector<float> distance;  // one per pixel, as colourDistance gives it
};
[[nodiscard]] NearestColours nearestColours(const Frame& frame, const DacPalette& palette);

// Which palette entries can be run-coded when the frame is mapped to them: all of them when
// there are 128 or fewer, otherwise the 256 - used most frequent of the nearest-colour mapping.
[[nodiscard]] std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize);

// Each takes the nearest colours already worked out for this frame and palette, which a search
// over settings works out once per palette.
[[nodiscard]] Indices cheapestRemap(const Frame& frame, const DacPalette& palette, const CheapestRemap& method,
                                    const NearestColours& nearest);
[[nodiscard]] Indices greedyRemap(const Frame& frame, const DacPalette& palette, const GreedyRemap& method,
                                  const NearestColours& nearest);
[[nodiscard]] Indices ssimAwareRemap(const Frame& frame, const DacPalette& palette, const SsimAwareRemap& method,
                                     const NearestColours& nearest);
[[nodiscard]] Indices remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method,
                                 const NearestColours& nearest);
[[nodiscard]] Indices remapFrame(const Frame& frame, const DacPalette& palette, const RemapMethod& method);

}  // namespace lumacoil::photo
