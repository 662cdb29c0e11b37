// The bars around a picture that does not fill the screen: palette entry 0, the background.
//
// The VGA border around the 320 x 200 area shows entry 0, so the bars must be entry 0 and entry
// 0 the background, or the bars and the border part (a tight budget made them green: a remap
// that buys runs lets bar pixels join another colour's runs, and a remap that moves the
// palette's entries can move entry 0). This is done to each remap's result, before it is
// encoded and scored.
#pragma once

#include "photo/palette/dac_palette.hpp"
#include "photo/frame/frame.hpp"
#include "photo/quality/picture_quality.hpp"
#include "photo/remap/run_aware_remap.hpp"

namespace lumacoil::photo {

// Makes entry 0 the background's DAC colour and every pixel outside `area` entry 0. Pixels of
// the picture keep the colour they had: an entry that is the background changes places with
// entry 0; otherwise, if the picture used entry 0's colour, that colour moves to an entry of its
// own at the end (a palette of 256 entries has no room: there entry 0, already the nearest to
// the background, becomes the background itself). `indices` are the frame's, rows of `width`.
void keepBarsOnTheBackground(DacPalette& palette, Indices& indices, std::size_t width, const PictureArea& area,
                             const Rgb& background);

}  // namespace lumacoil::photo
