// The decoders of the formats read here, each from a file's bytes in memory, row by row.
//
// Each decoder reads its format's header, tells the receiver what the picture is (its size,
// transparency, ICC profile and EXIF orientation), and then hands it the picture's rows from
// top to bottom as 8-bit samples, four a pixel. It starts no thread, opens no file and writes
// nothing anywhere but to the receiver, so that it builds for the browser page as it is; it
// decodes under the limits of decode_limits.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photo/loader/load_failure.hpp"

namespace lumacoil::photo {

using Bytes = std::span<const std::uint8_t>;

// What the four samples of a decoded pixel are.
enum class SampleLayout : std::uint8_t {
    Rgba,         // red, green, blue, alpha (255 where the picture has none)
    Cmyk,         // cyan, magenta, yellow, black: 0 is no ink
    InvertedCmyk  // as Adobe's encoders write CMYK JPEGs: 255 is no ink
};

struct PictureInfo {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool premultiplied = false;  // colours already multiplied by their alpha
    SampleLayout layout = SampleLayout::Rgba;
    int orientation = 1;  // EXIF's (and TIFF's): 1 as stored, 6 to be turned a quarter clockwise
    std::vector<std::uint8_t> iccProfile;
};

// Takes a decoded picture row by row.
class PictureReceiver {
public:
    virtual ~PictureReceiver() = default;
    // The picture's header has been read: a failure here stops the decoder before the pixels.
    // A decoder may call it early with the size alone, and again once it knows the rest.
    [[nodiscard]] virtual DecodeFailure header(const PictureInfo& info) = 0;
    // The largest factor (1, 2, 4 or 8) by which the decoder may shrink the picture while
    // decoding it, where its format can (JPEG, through its DCT).
    virtual int shrinkWhileDecoding() const { return 1; }
    // The size of the rows that follow: the header's, or less once shrunk while decoding.
    virtual void begin(int width, int height) = 0;
    // One row of `width` pixels, four samples each, top row first.
    virtual void row(const std::uint8_t* samples) = 0;
};

enum class PictureFormat : std::uint8_t { Png, Jpeg, Gif, WebP, Tiff, Bmp, Other, Unknown };

// The format by the file's first bytes; for Other, `name` says which ("SVG").
[[nodiscard]] PictureFormat pictureFormat(Bytes start, std::string& name);

// Decodes a file of a known format (not Other or Unknown) into the receiver.
[[nodiscard]] DecodeFailure decodePicture(PictureFormat format, Bytes file, PictureReceiver& receiver);

[[nodiscard]] DecodeFailure decodePng(Bytes file, PictureReceiver& receiver);
[[nodiscard]] DecodeFailure decodeJpeg(Bytes file, PictureReceiver& receiver);
[[nodiscard]] DecodeFailure decodeGif(Bytes file, PictureReceiver& receiver);
[[nodiscard]] DecodeFailure decodeWebP(Bytes file, PictureReceiver& receiver);
[[nodiscard]] DecodeFailure decodeTiff(Bytes file, PictureReceiver& receiver);
[[nodiscard]] DecodeFailure decodeBmp(Bytes file, PictureReceiver& receiver);

// The EXIF orientation (1 to 8) in an EXIF block ("Exif\0\0" and a TIFF header, or the TIFF
// header alone); 1 when it has none.
[[nodiscard]] int exifOrientation(Bytes exif);

}  // namespace lumacoil::photo
