// Geometry: where a picture of any size goes on the 320 x 200 screen.
//
// Mode 13h fills a 4:3 display with 320 x 200 pixels, so each pixel shows 1.2 times taller than
// it is wide (pixel aspect 5:6). With Aspect::Vga a picture is widened by 1.2 in screen pixels
// to look right on such a display; with Aspect::Square a screen pixel counts as square.
//   Fit::Contain  the whole picture, centred, with bars of the background colour
//   Fit::Cover    the screen filled, the middle of the picture kept, the rest cut off
//   Fit::Stretch  the screen filled, the picture's shape ignored
#pragma once

#include <cstdint>

namespace lumacoil::photo {

enum class Aspect : std::uint8_t { Vga, Square };
enum class Fit : std::uint8_t { Contain, Cover, Stretch };

// How the picture is resized and placed: scaled to scaledWidth x scaledHeight, then put with
// its top left corner at (left, top) on the screen; a negative offset cuts that much off.
struct Placement {
    int scaledWidth = 0;
    int scaledHeight = 0;
    int left = 0;
    int top = 0;
    // True when the picture leaves part of the screen to the background colour.
    bool hasBars() const;
};

// The width a screen pixel shows relative to its height: 5/6 on a 4:3 display.
inline constexpr double kVgaPixelAspect = 5.0 / 6.0;

// The largest picture framed, by its header's size, whoever decodes it (imgcom's loader, the
// browser page): more pixels than this are refused before any is decoded.
inline constexpr std::uint64_t kDefaultPixelLimit = 100'000'000;  // 100 megapixels
// libvips pays for each row it shrinks: a small file of a sliver of a picture, a pixel wide and
// millions tall, takes most of a minute (docs/benchmarks.md). So a side is held to this as well.
inline constexpr int kLongestSide = 100'000;

// Both sizes at least 1; the scaled picture never smaller than 1 x 1.
Placement placePicture(int width, int height, Fit fit, Aspect aspect);

// The fit's name as imgcom's option spells it and its report prints it: contain, cover, stretch.
[[nodiscard]] const char* fitName(Fit fit);

}  // namespace lumacoil::photo
