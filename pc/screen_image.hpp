// Turning what the emulated screen showed into files: a PNG for people, raw bytes for PIXCOM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codec/viewer_format.hpp"  // widenDacValue: the DAC's 6 bits on an 8-bit screen
#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

inline constexpr int kMaxScale = 16;

// How big one screen pixel is drawn in the PNG.
struct PixelShape {
    int width = 1;
    int height = 1;
};

// Square pixels, scale x scale (1..kMaxScale): the picture as the bytes hold it, 320x200 times
// the scale.
constexpr PixelShape squarePixels(int scale) { return {scale, scale}; }

// The view a VGA monitor shows of mode 13h: 320x200 pixels fill a 4:3 screen, so each pixel
// is 1.2 times as tall as it is wide. Drawn exactly, as blocks of 5 x 6 (times the scale):
// 1600x1200 for scale 1, every pixel the same size and no colour blended with its neighbour.
constexpr PixelShape monitorPixels(int scale) { return {5 * scale, 6 * scale}; }

// Writes the 320x200 screen as a palette PNG of its 256 DAC colours widened to 8 bits, each
// pixel drawn as `shape`. On failure error says why, and a half-written regular file at path
// is removed.
bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, PixelShape shape, std::string& error);
// Square pixels, scale x scale (1..kMaxScale) big.
bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, int scale, std::string& error);
// The same for the screen a run captured.
bool writePng(const std::string& path, const RunResult& result, PixelShape shape, std::string& error);
bool writePng(const std::string& path, const RunResult& result, int scale, std::string& error);

// Writes bytes to path with one write, replacing what was there; failures as for writePng.
bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace lumacoil::pc
