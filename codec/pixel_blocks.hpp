// The screen drawn larger, each pixel an exact block: how comshot's PNGs and imgcom's preview
// show a picture, square or as a VGA monitor shows mode 13h.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/picture.hpp"

namespace lumacoil {

// How big one screen pixel is drawn.
struct PixelShape {
    int width = 1;
    int height = 1;
};

// Square pixels, scale x scale: the picture as the bytes hold it, 320x200 times the scale.
constexpr PixelShape squarePixels(int scale) { return {scale, scale}; }

// The view a VGA monitor shows of mode 13h: 320x200 pixels fill a 4:3 screen, so each pixel
// is 1.2 times as tall as it is wide. Drawn exactly, as blocks of 5 x 6 (times the scale):
// 1600x1200 for scale 1, every pixel the same size and no colour blended with its neighbour.
constexpr PixelShape monitorPixels(int scale) { return {5 * scale, 6 * scale}; }

// The screen's pixels (palette indices, or any one-byte value), each repeated into a block of
// `shape`: kScreenWidth * width across, kScreenHeight * height down, row by row.
[[nodiscard]] std::vector<std::uint8_t> drawnInBlocks(PixelSpan screen, PixelShape shape);

}  // namespace lumacoil
