// What decoding a picture would cost, told from its header before a pixel is decoded.
//
// Some ways of storing pixels cost far more than their file's size:
//   - a TIFF's first directory says how it is stored: 10,000 x 10,000 pixels in tiles of 16 x
//     16 are 390,625 tiles, which libtiff and libvips decode one by one at about 80
//     microseconds each (half a minute, from a 3 MB file); a picture in one strip is decoded
//     whole into memory at once (1.2 GB for 10,000 x 10,000 in 32-bit floats);
//   - an interlaced PNG is decoded whole before its first row is available (100 megapixels of
//     16-bit RGBA: 800 MB and 6 s, from a file of 300 KB);
//   - a progressive JPEG keeps every coefficient of the picture until its last scan, two bytes
//     a sample, however much libvips shrinks it while decoding;
//   - a BMP is decoded whole by ImageMagick.
// Such a file is refused, by its cause, before the cost is paid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumacoil::photo {

// At about 80 microseconds a tile, 32,768 tiles take 2.6 s; a 100-megapixel photo in tiles of
// 64 x 64 has 24,415.
inline constexpr std::uint64_t kMostTiles = 32'768;
// A strip (or tile) is decoded whole: a 50-megapixel photo of 16-bit RGB in one strip is 300 MB.
inline constexpr std::uint64_t kMostBytesAtOnce = 384ULL << 20;
// All the decoded samples: 100 megapixels of 16-bit RGB are 600 MB; of 32-bit floats, 1.2 GB.
inline constexpr std::uint64_t kMostDecodedBytes = 800ULL << 20;

// How a TIFF's first picture is stored, as its first directory says.
struct TiffLayout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t samplesPerPixel = 1;
    std::uint64_t bitsPerSample = 1;
    std::uint64_t tileWidth = 0;   // 0: stored in strips
    std::uint64_t tileHeight = 0;
    std::uint64_t rowsPerStrip = 0;  // 0: one strip for the whole picture
};

// Reads `size` bytes at `offset` of the file into `to`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, void* to)>;

// The layout of a TIFF (classic or BigTIFF) whose first directory can be read, or none.
[[nodiscard]] std::optional<TiffLayout> tiffLayout(const ReadAt& read);

// Why decoding the picture would cost too much, or none when it would not.
[[nodiscard]] std::optional<std::string> tooCostly(const TiffLayout& layout);

// The same for a file that libvips' loader `loaderClass` ("VipsForeignLoadPngSource") would
// decode, read through `read`; none for a format whose cost its header bounds anyway, or a
// header that cannot be read (its loader then refuses the file itself).
[[nodiscard]] std::optional<std::string> decodeCost(std::string_view loaderClass, const ReadAt& read);

// A BMP's size by its own header, so that no more of the file is read than the picture takes.
struct BmpExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint64_t bytes = 0;  // where the picture's last pixel data ends
};

// The extent of the BMP whose first bytes are `start` (its two headers, 54 bytes, are enough);
// none, with `problem` saying why, for headers that are not a BMP's or a BMP holding JPEG or
// PNG (which ImageMagick would hand to another decoder).
[[nodiscard]] std::optional<BmpExtent> bmpExtent(std::string_view start, std::string& problem);

// ImageMagick decodes a BMP whole, at 8 bytes a pixel, after the file is read into memory: 50
// megapixels peak at about 720 MB.
inline constexpr std::uint64_t kMostBmpPixels = 50'000'000;

// Why decoding the BMP would cost too much, or none.
[[nodiscard]] std::optional<std::string> bmpCost(const BmpExtent& extent);

}  // namespace lumacoil::photo
