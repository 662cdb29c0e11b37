// Small picture files for imgcom's tests, made here with libvips (and by hand where libvips
// would not write what is needed), one per property of the input that the loader must handle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumacoil::testing {

// Starts libvips for the test program (once; later calls do nothing).
void startVipsForTests();

// A width x height picture of a smooth colour gradient with a few flat areas, as 8-bit RGB.
std::vector<std::uint8_t> gradientRgb(int width, int height);

enum class Fixture {
    PngWithAlpha,    // RGBA, half transparent on the left
    PalettePng,      // 8-bit palette PNG
    GreyPng,         // one band
    Png16Bit,        // RGB, 16 bits per sample
    RotatedJpeg,     // 64 x 32 stored, EXIF orientation 6: shows 32 x 64
    CmykJpeg,        // four bands, CMYK
    AnimatedGif,     // two frames of 48 x 32
    WebP,
    Tiff,
    TiledTiff,       // 256 x 256 in tiles of 16 x 16, made by hand
    TiledTiffBomb,   // 4096 x 4096 in 65,536 tiles of 16 x 16 sharing one tile's data: 0.5 MB
    FloatStripTiff,  // a header of 10,000 x 10,000 32-bit float RGB in one strip of 1.2 GB
    Bmp,             // 24-bit BMP
    OnePixel,        // 1 x 1 PNG
    HugeHeader,      // a PNG header announcing 100,000 x 100,000 pixels, and no pixels
    SliverHeader,    // a PNG header announcing 1 x 9,000,000 pixels: few, but in too many rows
    InterlacedPngHeader,    // a PNG header of 10,000 x 10,000 interlaced 16-bit RGBA: 800 MB whole
    ProgressiveJpegHeader,  // a progressive JPEG's header of 10,000 x 10,000 in 4:4:4: 600 MB
    TruncatedPng,    // the first half of a PNG
    EmptyFile,
    TextFile,
    Svg,             // a drawing: a picture, of a format imgcom does not read
    HeifStart,       // the file-type box a HEIF file starts with: a format known to a libvips module only
};

// One entry of a TIFF's directory, as the hand-made TIFFs write it.
struct TiffEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// A little-endian TIFF's header and its one directory of `entries` (in their order), ending
// with the next directory's offset 0: what follows it is the caller's.
std::vector<std::uint8_t> tiffHeaderAndDirectory(const std::vector<TiffEntry>& entries);

// Appends `value`, little-endian, in `bytes` bytes.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes);

// An RLE8 BMP of width x height pixels of one orange (255, 192, 0), in runs of 255: a picture
// of many megapixels in a file of a few hundred KB.
std::vector<std::uint8_t> rleBmp(int width, int height);

// Writes the fixture into `path`.
void writeFixture(Fixture fixture, const std::filesystem::path& path);

// A PNG of a black disc of the given diameter on white, in a width x height picture.
void writeCirclePng(const std::filesystem::path& path, int width, int height, int diameter);

// A PNG of random RGB noise: the hardest picture for run-length coding.
void writeNoisePng(const std::filesystem::path& path, int width, int height);

// A PNG of the given 8-bit RGB pixels, row by row.
void writeRgbPng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb);

// A PNG of the given 8-bit RGBA pixels, row by row.
void writeRgbaPng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba);

// The pixels of a picture file as 8-bit RGB, row by row, and its size.
std::vector<std::uint8_t> readRgbPng(const std::filesystem::path& path, int& width, int& height);

}  // namespace lumacoil::testing
