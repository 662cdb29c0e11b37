// The sharpest file the format allows, where the goal asks for it. Beside imgcom's plain remap
// (the cheapest remap at no byte price, the first file of the grid), files that seek no runs
// either:
// - the SSIM-aware remap at no byte price (photo/remap/ssim_aware_remap.hpp): each pixel's
//   colour chosen for the error SSIM sees, the palette's entries moved between rounds, which
//   raises the best's SSIM by 0.001 to 0.006 on photos, wallpapers and skies;
// - the pictures a general-purpose quantizer makes of the same frame
//   (photo/palette/quantizer_remap.hpp): libimagequant's palette with its own remap, with full
//   error diffusion (such a tool's default) and without, each put on the DAC's levels both as
//   such a tool's picture is shown (each value cut to 6 bits) and rounded. Its palette wins on
//   some flat art (a diagonal ramp with a flat shadow, icons), where imgcom's palette, refined on
//   the DAC's levels, falls a little short, and dithered on some smooth ramps.
// The goal chooses among them all by SSIM (the first of equals), so the best imgcom makes is at
// least as sharp as that quantizer's picture of the frame, by construction.
//
// They join a bare --min-ssim search without dither (--colours 256 --min-ssim 1 is the best)
// once the plain remap at the most colours is below the SSIM asked for: where that reaches it,
// a file that seeks no runs could be chosen only as the smallest that reaches it, which the
// grid's files of runs are. The relative goal's best stays imgcom's own plain remap: the
// default's remaps, which seek runs and do not dither, measure themselves against it.
#pragma once

#include <vector>

#include "photo/remap/run_aware_remap.hpp"
#include "photo/search/search_goal.hpp"

namespace lumacoil::photo {

// Whether the goal takes these candidates (see the top).
[[nodiscard]] bool takesBestCandidates(const SearchGoal& goal);

// The candidates of up to `colours` colours beside the plain remap, imgcom's own first.
[[nodiscard]] std::vector<RemapMethod> bestCandidates(int colours);

}  // namespace lumacoil::photo
