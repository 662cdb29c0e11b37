// The preview: what the screen shows, as a PNG in the 4:3 shape of the display, each screen
// pixel an exact block of 5 x 6 (1600 x 1200), as comshot draws a monitor's view, so the
// picture looks as it will on a VGA monitor and no pixel is drawn larger than another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/pixel_blocks.hpp"
#include "photo/dac_palette.hpp"
#include "photo/run_aware_remap.hpp"

namespace lumacoil::photo {

inline constexpr PixelShape kPreviewPixel = monitorPixels(1);

// The PNG file's bytes; empty (with a reason) when libpng cannot make it.
[[nodiscard]] std::vector<std::uint8_t> previewPng(const DacPalette& palette, const Indices& indices, std::string& reason);

}  // namespace lumacoil::photo
