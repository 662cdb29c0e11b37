// Reading a picture file into the frame, through libvips.
//
// The file comes as a descriptor its caller opened (once, by exactly the name given: libvips
// never sees the name, so "a.png[0]" is a file's name and no loader option), and everything is
// read from it: the start, the header, the pixels. Only the loaders of PNG, JPEG, GIF (first
// frame), WebP and TIFF may run, through libvips' source API: every other loader is blocked
// when the library starts, because the input is untrusted, and the loader a file would get is
// asked for before anything is decoded. libvips has no BMP reader of its own, and its
// ImageMagick loader reads no descriptor: a file that starts with "BM" is read into memory, no
// more of it than its header says the picture takes, and decoded from there. A picture whose
// header announces more pixels than the limit, or more than kLongestSide on a side, is refused
// before its pixels are decoded.
//
// The picture is turned upright by its EXIF orientation, converted to sRGB (through its ICC
// profile when it has one, so CMYK JPEGs come out right), flattened on the background colour,
// resized to its placement and placed on the screen. A picture that is shrunk is resized by
// libvips with Lanczos 3 in one step (it shrinks a JPEG while decoding it, so a large photo
// is never held whole); a small one that is enlarged is decoded whole and scaled by
// photo/scaling: pixel art in exact blocks, anything else with centred Lanczos 3.
#pragma once

#include <cstdint>
#include <string>

#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"
#include "photo/frame/scaling.hpp"

namespace lumacoil::photo {

// Starts libvips once for the process and blocks the loaders that are not allowed. libvips
// runs its own worker threads. Returns false (with a reason) when it cannot start.
bool startPictureLibrary(const char* programName, std::string& reason);
// Gives back what libvips holds; call once at the end.
void stopPictureLibrary();

// The size limits, kDefaultPixelLimit and kLongestSide, are framing.hpp's: the browser page
// holds its pictures to them too.

struct FrameSettings {
    Fit fit = Fit::Contain;
    Aspect aspect = Aspect::Vga;
    Rgb background{};
    std::uint64_t pixelLimit = kDefaultPixelLimit;
    ScaleFilter filter = ScaleFilter::Auto;
    // Black or white, whichever keeps a transparent picture's outline visible (see loadFrame);
    // `background` for a picture without transparency.
    bool contrastingBackground = true;
};

enum class LoadFailure : std::uint8_t {
    None,
    CannotOpen,     // missing, a directory, unreadable
    NotAPicture,    // no loader knows it (empty, text)
    NotSupported,   // a picture of a format that is not read here (reason: which, "SVG")
    TooManyPixels,  // its header announces more than the limit, or a side too long
    TooCostly,      // stored so that decoding it would take too long or too much memory
    Damaged,        // truncated, or refused by its loader while decoding
};

struct LoadedFrame {
    LoadFailure failure = LoadFailure::None;
    std::string reason;  // what went wrong, for the message
    int sourceWidth = 0;
    int sourceHeight = 0;
    Placement placement;
    Rgb background{};  // of the bars and the transparent parts
    Frame frame;
};

// Reads the picture from `descriptor`, a regular file open for reading (libvips reads a copy
// of the descriptor; the caller still closes its own). With contrastingBackground, a picture
// with transparency is flattened on black or white, whichever lies farther in lightness from
// its outline (the opaque pixels next to transparent ones): a dark icon on white, a light one
// on black.
[[nodiscard]] LoadedFrame loadFrame(int descriptor, const FrameSettings& settings);

}  // namespace lumacoil::photo
