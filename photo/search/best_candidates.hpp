// The sharpest file the format allows, where the goal asks for it: beside imgcom's own plain
// remap (the cheapest remap at no byte price), the pictures a general-purpose quantizer makes of
// the same frame (photo/palette/quantizer_remap.hpp): libimagequant's palette with its own
// remap, with full error diffusion (such a tool's default) and without, each put on the DAC's
// levels both as such a tool's picture is shown (each value cut to 6 bits) and rounded. The
// goal chooses among them all by SSIM, so the best imgcom makes is at least as sharp as that
// quantizer's picture of the frame, by construction: its palette wins on flat art with fine
// texture and on icons, where imgcom's palette, refined on the DAC's levels, falls a little
// short, and dithered it wins on some smooth ramps.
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

// Whether the goal takes the quantizer's pictures as candidates (see the top).
[[nodiscard]] bool takesQuantizerCandidates(const SearchGoal& goal);

// The quantizer's pictures of up to `colours` colours, the plainest last.
[[nodiscard]] std::vector<RemapMethod> quantizerCandidates(int colours);

}  // namespace lumacoil::photo
