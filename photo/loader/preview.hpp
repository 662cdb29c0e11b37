// The preview: what the screen shows, as a PNG in the 4:3 shape of the display (640 x 480,
// each screen pixel 2 wide and 2.4 tall), so the picture looks as it will on a VGA monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photo/frame.hpp"

namespace lumacoil::photo {

inline constexpr int kPreviewWidth = 640;
inline constexpr int kPreviewHeight = 480;

// The PNG file's bytes; empty (with a reason) when libvips cannot make it.
std::vector<std::uint8_t> previewPng(const Frame& shown, std::string& reason);

}  // namespace lumacoil::photo
