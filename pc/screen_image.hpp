// Turning what the emulated screen showed into files: a PNG for people, raw bytes for PIXCOM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "codec/pixel_blocks.hpp"
#include "codec/viewer_format.hpp"  // widenDacValue: the DAC's 6 bits on an 8-bit screen
#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

inline constexpr int kMaxScale = 16;

// How big one screen pixel is drawn in the PNG: the codec's blocks, square or as a monitor
// shows them.
using lumacoil::monitorPixels;
using lumacoil::PixelShape;
using lumacoil::squarePixels;

// Writes the 320x200 screen as a palette PNG of its 256 DAC colours widened to 8 bits, each
// pixel drawn as `shape`. On failure error says why, and a half-written regular file at path
// is removed.
[[nodiscard]] bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, PixelShape shape, std::string& error);
// Square pixels, scale x scale (1..kMaxScale) big.
[[nodiscard]] bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, int scale, std::string& error);
// The same for the screen a run captured.
[[nodiscard]] bool writePng(const std::string& path, const RunResult& result, PixelShape shape, std::string& error);
[[nodiscard]] bool writePng(const std::string& path, const RunResult& result, int scale, std::string& error);

// Writes bytes to path with one write, replacing what was there; failures as for writePng.
[[nodiscard]] bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace lumacoil::pc
