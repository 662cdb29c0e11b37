// Reading a picture file into the frame, through the decoders' own libraries.
//
// The file comes as a descriptor its caller opened (once, by exactly the name given), and is
// read from it into memory once; the decoders (picture_decoder.hpp) read from those bytes, so
// the browser page, which has a buffer, reads a picture the same way. Nothing is written
// anywhere and no thread is started. PNG, JPEG, GIF (its first frame), WebP, TIFF and BMP are
// read; a picture of another format is named, and every decode runs under the limits of
// decode_limits.hpp, which the decoders enforce as they go.
//
// The picture is turned upright by its EXIF orientation, converted to sRGB (through its ICC
// profile when it has one, so CMYK JPEGs come out right), flattened on the background colour,
// resized to its placement and placed on the screen (see frame_reader.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"
#include "photo/frame/scaling.hpp"
#include "photo/loader/load_failure.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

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

struct LoadedFrame {
    LoadFailure failure = LoadFailure::None;
    std::string reason;  // what went wrong, for the message
    int sourceWidth = 0;
    int sourceHeight = 0;
    Placement placement;
    Rgb background{};  // of the bars and the transparent parts
    Frame frame;
};

// Reads the picture from `descriptor`, a regular file open for reading (the caller closes
// it). With contrastingBackground, a picture
// with transparency is flattened on black or white, whichever lies farther in lightness from
// its outline (the opaque pixels next to transparent ones): a dark icon on white, a light one
// on black.
[[nodiscard]] LoadedFrame loadFrame(int descriptor, const FrameSettings& settings);

// The same from a file's bytes in memory.
[[nodiscard]] LoadedFrame frameFromBytes(Bytes file, const FrameSettings& settings);

}  // namespace lumacoil::photo
