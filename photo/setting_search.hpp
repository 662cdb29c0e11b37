// The search: which colour count and byte price (or, with dither, run tolerance) make the
// best viewer for this frame.
//
// The candidates of a small grid are made for real: a palette from libimagequant for its colour
// count, the run-aware remap with its byte price or tolerance, the file size from core's encoder (the same
// bytes the executable would hold) and SSIM and PSNR against the full-colour frame. Then the
// goal picks one:
//   default      the smallest file with SSIM of at least kDefaultMinSsim (of the files
//                within 1 % of its size that reach it too, the sharpest), or, when none
//                reaches it, the one with the highest SSIM;
//   --min-ssim Q the same with Q;
//   --max-bytes N the highest SSIM among the files of at most N bytes (with Q as well: the
//                smallest of those that reach Q, if any does); none fitting is a failure.
// The grid is walked from the most colours and the plain remap on, and a sweep stops
// where the rest could not be chosen (see searchSettings), and the settings between the last
// that can be chosen and the first that cannot are tried too.
// The colour counts and settings are tried on threads of their own, with the same result as
// one after the other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "photo/dac_palette.hpp"
#include "photo/frame.hpp"
#include "photo/picture_quality.hpp"
#include "photo/run_aware_remap.hpp"

namespace lumacoil::photo {

inline constexpr double kDefaultMinSsim = 0.965;
// At most 128 colours unless the user asks for more: escape codes are min(used, unused), so up
// to 128 every colour can be run-coded. (On photos, --colours 192 can give a sharper file at
// about the same size; see the README's figures.)
inline constexpr int kDefaultColours = 128;

struct SearchGoal {
    int maxColours = kDefaultColours;     // 2 to 256
    std::optional<std::size_t> maxBytes;  // --max-bytes
    std::optional<double> minSsim;        // --min-ssim; kDefaultMinSsim without either
    double dither = 0;                    // --dither, the same for every candidate
    bool hasBars = false;                 // entry 0 is then the background
    Rgb background{};
};

struct Candidate {
    int colours = 0;            // asked of libimagequant
    std::size_t paletteSize = 0;  // entries after merging in DAC space
    RemapSettings remap;
    std::size_t bytes = 0;      // the viewer file, the smaller variant
    bool compressed = false;
    PictureQuality quality;
};

struct SearchResult {
    std::vector<Candidate> tried;
    std::optional<std::size_t> chosen;  // into tried; none when no candidate fits maxBytes
    bool goalMet = false;               // the chosen one reaches the SSIM asked for
    DacPalette palette;                 // of the chosen candidate
    Indices indices;                    // of the chosen candidate
};

// The colour counts and remap settings tried for a goal: byte prices without dither (the
// cheapest remap), run tolerances with it (the greedy one); the first is a plain remap.
std::vector<int> colourCountsFor(int maxColours);
std::vector<RemapSettings> remapSettingsTried(double dither);

SearchResult searchSettings(const Frame& frame, const SearchGoal& goal);

}  // namespace lumacoil::photo
