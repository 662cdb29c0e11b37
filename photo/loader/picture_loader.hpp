// Reading a picture file into the frame, through libvips.
//
// Only the loaders of PNG, JPEG, GIF (first frame), WebP, TIFF and BMP may run: every other
// libvips loader is blocked when the library starts, because the input is untrusted, and the
// loader a file would get is asked for before anything is decoded. libvips has no BMP reader
// of its own; BMP goes through its ImageMagick loader, which is allowed only for files that
// begin with "BM". A picture whose header announces more pixels than the limit, or more than
// kLongestSide on a side, is refused before its pixels are decoded.
//
// The picture is turned upright by its EXIF orientation, converted to sRGB (through its ICC
// profile when it has one, so CMYK JPEGs come out right), resized with Lanczos 3 to its
// placement in one step (libvips shrinks a JPEG while decoding it, so a large photo is never
// held whole), flattened on the background colour and placed on the screen.
#pragma once

#include <cstdint>
#include <string>

#include "photo/frame.hpp"
#include "photo/framing.hpp"

namespace lumacoil::photo {

// Starts libvips once for the process and blocks the loaders that are not allowed. libvips
// runs its own worker threads. Returns false (with a reason) when it cannot start.
bool startPictureLibrary(const char* programName, std::string& reason);
// Gives back what libvips holds; call once at the end.
void stopPictureLibrary();

inline constexpr std::uint64_t kDefaultPixelLimit = 100'000'000;  // 100 megapixels
// libvips pays for each row it shrinks: a 17 KB PNG of 1 x 9,000,000 pixels takes most of a
// minute, one of 1 x 30,000 a fifth of a second. So a side is held to this as well.
inline constexpr int kLongestSide = 100'000;

struct FrameSettings {
    Fit fit = Fit::Contain;
    Aspect aspect = Aspect::Vga;
    Rgb background{};
    std::uint64_t pixelLimit = kDefaultPixelLimit;
};

enum class LoadFailure : std::uint8_t {
    None,
    CannotOpen,     // missing, a directory, unreadable
    NotAPicture,    // no allowed loader knows it (empty, text, another format)
    TooManyPixels,  // its header announces more than the limit, or a side too long
    Damaged,        // truncated, or refused by its loader while decoding
};

struct LoadedFrame {
    LoadFailure failure = LoadFailure::None;
    std::string reason;  // what went wrong, for the message
    int sourceWidth = 0;
    int sourceHeight = 0;
    Placement placement;
    Frame frame;
};

LoadedFrame loadFrame(const std::string& path, const FrameSettings& settings);

}  // namespace lumacoil::photo
