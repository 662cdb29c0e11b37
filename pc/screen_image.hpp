// Turning what the emulated screen showed into files: a PNG for people, raw bytes for PIXCOM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

inline constexpr int kMaxScale = 16;

// The DAC keeps 6 bits per component; repeating the top bits below them maps 0 to 0 and 63 to
// 255 with even steps, which a plain shift by two would not (63 -> 252).
constexpr std::uint8_t widenDacValue(std::uint8_t value) {
    const unsigned six = value & 0x3FU;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// Writes the 320x200 screen as an 8-bit RGB PNG, each pixel scale x scale (1..kMaxScale) big.
// On failure error says why, and a half-written regular file at path is removed.
bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, int scale, std::string& error);
// The same for the screen a run captured.
bool writePng(const std::string& path, const RunResult& result, int scale, std::string& error);

// Writes bytes to path with one write, replacing what was there; failures as for writePng.
bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace lumacoil::pc
