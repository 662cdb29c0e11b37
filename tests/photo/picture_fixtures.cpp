/*
 * Turns a requested kind of test picture into a file on disk, by two routes. Where libvips can
 * write the format, raw pixel vectors go through imageOf into a VImage and out through one of its
 * savers; where the file must be odd, broken or of a format it cannot write, the bytes are
 * assembled field by field and handed to writeBytes. writeFixture picks the route for each case,
 * and the write...Png functions serve tests that bring their own pixels or sizes. The one state
 * kept between calls is the start of libvips, so the functions that use it call startVipsForTests
 * first.
 */
#include "tests/photo/picture_fixtures.hpp"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>

namespace lumacoil::testing {

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    // Lowest byte first: 258 in 2 bytes becomes 2, 1. Higher bytes that do not fit are dropped
    // without notice, and `bytes` must not exceed 4, since a shift by 32 or more is undefined for
    // a 32-bit value.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> tiffHeaderAndDirectory(const std::vector<TiffEntry>& entries) {
    // Byte-order mark, the magic 42, and the offset 8, which places the directory right behind
    // this header. The result is therefore 8 + 2 + 12 per entry + 4 bytes long; handMadeTiff
    // computes its offsets from that sum, so the two must change together.
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    putLittleEndian(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (const TiffEntry& e : entries) {
        putLittleEndian(out, e.tag, 2);
        putLittleEndian(out, e.type, 2);
        putLittleEndian(out, e.count, 4);
        // A SHORT of one value sits in the entry's first two bytes, the other two zero.
        const bool oneShort = e.type == 3 && e.count == 1;
        // A value of up to four bytes stands in the entry itself; for anything longer the caller
        // must have put the file offset of the data here.
        putLittleEndian(out, e.value, oneShort ? 2 : 4);
        if (oneShort) putLittleEndian(out, 0, 2);
    }
    putLittleEndian(out, 0, 4);
    return out;
}

namespace {

using vips::VImage;

// An image that owns a copy of the pixels (new_from_memory would only point at them).
VImage imageOf(const std::vector<std::uint8_t>& bytes, int width, int height, int bands) {
    // `bytes` has to hold width x height x bands samples, row by row with the bands interleaved.
    // The VImage takes over the reference the C call returns and releases it when the last copy
    // goes.
    return VImage(vips_image_new_from_memory_copy(bytes.data(), bytes.size(), width, height, bands, VIPS_FORMAT_UCHAR));
}

// The pixel vector is a temporary that dies on return, while libvips reads pixels later, when a
// saver pulls them; this works because imageOf copies.
VImage gradient(int width, int height) { return imageOf(gradientRgb(width, height), width, height, 3); }

// The CRC that PNG puts behind each chunk, worked out bit by bit without a table. Register and
// result are both inverted, as the format demands; a reader may refuse a chunk whose CRC differs.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 minus the low bit is either 0 or all ones, so the polynomial is applied exactly when
        // the bit shifted out is 1, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& to, std::uint32_t value) {
    // The shift binds tighter than the mask, so each pass takes one byte, highest first: 10,000
    // gives 0, 0, 0x27, 0x10.
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

// `chunk` starts with its four-letter type and must have at least those 4 bytes, or the
// subtraction wraps. The length written leaves the type out, but the CRC covers it: the IDAT below
// has 9 bytes here and announces 5.
void putChunk(std::vector<std::uint8_t>& png, std::vector<std::uint8_t> chunk) {
    putBigEndian(png, static_cast<std::uint32_t>(chunk.size() - 4));
    png.insert(png.end(), chunk.begin(), chunk.end());
    putBigEndian(png, crc32(chunk.data(), chunk.size()));
}

// A PNG whose header says 8-bit RGB of the given size, with one small IDAT (the start of a
// deflate stream: far too little data) and IEND.
// A PNG of RGB (with `interlacedRgba`: 16-bit RGBA, interlaced) whose pixels are not there.
std::vector<std::uint8_t> pngHeaderOnly(std::uint32_t width, std::uint32_t height, bool interlacedRgba = false) {
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header{'I', 'H', 'D', 'R'};
    putBigEndian(header, width);
    putBigEndian(header, height);
    // Depth, colour type (2 RGB, 6 RGBA), deflate, no filter, interlace method.
    if (interlacedRgba) header.insert(header.end(), {16, 6, 0, 0, 1});
    else header.insert(header.end(), {8, 2, 0, 0, 0});
    putChunk(png, header);
    putChunk(png, {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x62, 0x00, 0x00});
    putChunk(png, {'I', 'E', 'N', 'D'});
    return png;
}

// A little-endian TIFF of 8-bit (or, with `floats`, 32-bit float) RGB, uncompressed, written
// by hand: libvips writes neither tiles this small nor a picture in one strip. With tiles, every
// tile's offset points at one shared tile of grey, so a file of many tiles stays small; in
// strips, one strip whose data is cut short after 16 bytes (its header alone is refused).
std::vector<std::uint8_t> handMadeTiff(std::uint32_t width, std::uint32_t height, std::uint32_t tile, bool floats) {
    using Entry = TiffEntry;
    const std::uint16_t bits = floats ? 32 : 8;
    // Rounded up in both directions, so a partial tile at an edge counts as a whole one: 4096 x
    // 4096 in tiles of 16 gives 256 x 256 = 65,536. A `tile` of 0 selects the strip layout and
    // must not reach the division.
    const std::uint32_t tiles = tile == 0 ? 0 : ((width + tile - 1) / tile) * ((height + tile - 1) / tile);
    const std::uint32_t tileBytes = tile * tile * 3 * bits / 8;
    std::vector<Entry> entries{{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 3, 0}, {259, 3, 1, 1},
                               {262, 3, 1, 2},     {277, 3, 1, 3},      {284, 3, 1, 1},  {339, 3, 3, 0}};
    if (tile == 0) {
        entries.insert(entries.end(), {{273, 4, 1, 0}, {278, 4, 1, height}, {279, 4, 1, width * height * 3 * bits / 8}});
    } else {
        entries.insert(entries.end(), {{322, 3, 1, tile}, {323, 3, 1, tile}, {324, 4, tiles, 0}, {325, 4, tiles, 0}});
    }
    // TIFF wants directory entries in ascending tag order, and the layout's own tags were appended
    // behind 339. The offsets are filled in afterwards by tag, not by position, so sorting cannot
    // misplace them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Needs the final number of entries, so no entry may be added after this. With tiles there are
    // 8 + 4 = 12, and the directory ends at 8 + 2 + 144 + 4 = 158.
    const std::uint32_t afterDirectory = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
    // Three 2-byte values, one per channel, do not fit in an entry's four bytes, so bit depths and
    // sample formats lie behind the directory, 6 bytes each. For 65,536 tiles: depths at 158,
    // formats at 164, tile offsets at 170, tile sizes at 262,314, the shared tile at 524,458.
    const std::uint32_t bitsAt = afterDirectory, formatAt = bitsAt + 6, offsetsAt = formatAt + 6;
    const std::uint32_t countsAt = offsetsAt + 4 * tiles, dataAt = countsAt + 4 * tiles;
    for (Entry& e : entries) {
        if (e.tag == 258) e.value = bitsAt;
        if (e.tag == 339) e.value = formatAt;
        // A single strip has one offset, which stands in the entry directly; tiles have a list of
        // them, so the entry points at the list.
        if (e.tag == 324 || e.tag == 273) e.value = tile == 0 ? dataAt : offsetsAt;
        if (e.tag == 325) e.value = countsAt;
    }
    std::vector<std::uint8_t> tiff = tiffHeaderAndDirectory(entries);
    const auto put = [&tiff](std::uint32_t value, int bytes) { putLittleEndian(tiff, value, bytes); };
    // From here the blocks must follow in the order in which their offsets were computed: depths,
    // formats, tile offsets, tile sizes, pixel data. A block moved or resized here alone would
    // leave the directory pointing at the wrong bytes.
    for (int i = 0; i < 3; ++i) put(bits, 2);
    for (int i = 0; i < 3; ++i) put(floats ? 3 : 1, 2);
    // The same offset for each tile is what lets them share one block of data. In the strip layout
    // `tiles` is 0 and both lists stay empty.
    for (std::uint32_t i = 0; i < tiles; ++i) put(dataAt, 4);
    for (std::uint32_t i = 0; i < tiles; ++i) put(tileBytes, 4);
    tiff.resize(tiff.size() + (tile == 0 ? 16 : tileBytes), 0x80);
    return tiff;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Opening for output empties a file that already exists, which the truncated fixture relies on
    // when it writes its shorter version over the whole one. Binary mode keeps newline bytes
    // unchanged on platforms that translate them.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // The stream-buffer iterators take raw bytes, whitespace included. A file that cannot be
    // opened yields an empty vector.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

void startVipsForTests() {
    // The initialiser of a local static runs on the first call and is skipped afterwards, so
    // helpers may call this freely, even nested as in the truncated fixture.
    static const bool started = VIPS_INIT("lumacoil-tests") == 0;
    (void)started;
}

std::vector<std::uint8_t> gradientRgb(int width, int height) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool flat = x < width / 4;  // a flat band on the left
            // Red rises with x, green with y. At width 80 columns 0 to 19 are flat and column 20
            // starts at 255 * 20 / 79 = 64. The max keeps a picture one pixel wide or high from
            // dividing by zero; the 1 x 1 fixture depends on it and gets (0, 0, 128).
            rgb.push_back(static_cast<std::uint8_t>(flat ? 200 : 255 * x / std::max(1, width - 1)));
            rgb.push_back(static_cast<std::uint8_t>(flat ? 40 : 255 * y / std::max(1, height - 1)));
            rgb.push_back(static_cast<std::uint8_t>(flat ? 90 : 128));
        }
    }
    return rgb;
}

std::vector<std::uint8_t> rleBmp(int width, int height) {
    std::vector<std::uint8_t> runs;
    for (int y = 0; y < height; ++y) {
        // Each pair is a run length and a palette index. One byte holds at most 255, so a row of
        // 600 becomes runs of 255, 255 and 90, and with its end mark takes 8 bytes.
        for (int left = width; left > 0; left -= 255) runs.insert(runs.end(), {static_cast<std::uint8_t>(std::min(left, 255)), 1});
        // A zero count is an escape: 0, 0 ends the row, and 0, 1 after the last row ends the
        // picture.
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    std::vector<std::uint8_t> out{'B', 'M'};
    const auto put = [&out](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // File header, info header and two palette entries of 4 bytes: pixel data starts at 62. The
    // runs are built before the headers because their size appears in two header fields.
    const std::uint32_t pixelsAt = 14 + 40 + 2 * 4;
    put(pixelsAt + static_cast<std::uint32_t>(runs.size()), 4);
    put(0, 4);
    put(pixelsAt, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(8, 2);
    put(1, 4);  // RLE8
    put(static_cast<std::uint32_t>(runs.size()), 4);
    put(0, 4);
    put(0, 4);
    put(2, 4);  // colours used
    put(0, 4);
    put(0x00000000, 4);  // colour 0: black
    put(0x00FFC000, 4);  // colour 1: orange (stored blue, green, red, 0)
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

void writeFixture(Fixture fixture, const std::filesystem::path& path) {
    startVipsForTests();
    const std::string name = path.string();
    switch (fixture) {
        case Fixture::PngWithAlpha: {
            const VImage rgb = gradient(80, 60);
            // Opaque everywhere, then a black half laid over the left 40 columns makes those fully
            // transparent. linear yields floats, hence the cast back to 8 bits before the band is
            // joined to the colours.
            const VImage alpha = VImage::black(80, 60).linear(1.0, 255.0).cast(VIPS_FORMAT_UCHAR)
                                     .insert(VImage::black(40, 60).cast(VIPS_FORMAT_UCHAR), 0, 0);
            rgb.bandjoin(alpha).pngsave(name.c_str());
            break;
        }
        case Fixture::PalettePng:
            gradient(80, 60).pngsave(name.c_str(), VImage::option()->set("palette", true)->set("bitdepth", 8));
            break;
        case Fixture::GreyPng: gradient(80, 60).colourspace(VIPS_INTERPRETATION_B_W).pngsave(name.c_str()); break;
        case Fixture::Png16Bit:
            gradient(80, 60).colourspace(VIPS_INTERPRETATION_RGB16).pngsave(name.c_str());
            break;
        case Fixture::RotatedJpeg: {
            // Metadata is set on a copy, since libvips images can be shared. The tag does not move
            // any pixels: they stay stored as 64 x 32.
            VImage stored = gradient(64, 32).copy();
            stored.set(VIPS_META_ORIENTATION, 6);
            stored.jpegsave(name.c_str(), VImage::option()->set("Q", 95));
            break;
        }
        case Fixture::CmykJpeg:
            gradient(80, 60).colourspace(VIPS_INTERPRETATION_CMYK).jpegsave(name.c_str());
            break;
        case Fixture::AnimatedGif: {
            // libvips treats an animation as one tall image, here 48 x 64, and page-height tells
            // the saver where to cut it into frames. Inverting the second makes the two frames
            // differ.
            VImage frames = gradient(48, 32).join(gradient(48, 32).invert(), VIPS_DIRECTION_VERTICAL).copy();
            frames.set("page-height", 32);
            frames.gifsave(name.c_str());
            break;
        }
        case Fixture::WebP: gradient(80, 60).webpsave(name.c_str()); break;
        case Fixture::Tiff: gradient(80, 60).tiffsave(name.c_str()); break;
        case Fixture::TiledTiff: writeBytes(path, handMadeTiff(256, 256, 16, false)); break;
        case Fixture::TiledTiffBomb: writeBytes(path, handMadeTiff(4096, 4096, 16, false)); break;
        case Fixture::FloatStripTiff: writeBytes(path, handMadeTiff(10000, 10000, 0, true)); break;
        case Fixture::Bmp: {
            // libvips cannot write BMP: a 24-bit bottom-up one by hand, rows padded to 4 bytes.
            constexpr int kWidth = 30;
            constexpr int kHeight = 20;
            const auto rgb = gradientRgb(kWidth, kHeight);
            // Rounds up to a multiple of 4: 30 pixels take 90 bytes, (90 + 3) / 4 * 4 = 92, so two
            // zero bytes end each row. The file is 54 + 92 * 20 = 1,894 bytes.
            const int rowBytes = (kWidth * 3 + 3) / 4 * 4;
            std::vector<std::uint8_t> bmp{'B', 'M'};
            auto put32 = [&](std::uint32_t v) {
                for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i) & 0xFF));
            };
            auto put16 = [&](std::uint32_t v) {
                bmp.push_back(static_cast<std::uint8_t>(v & 0xFF));
                bmp.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
            };
            put32(static_cast<std::uint32_t>(54 + rowBytes * kHeight));
            put32(0);
            put32(54);
            put32(40);
            put32(kWidth);
            put32(kHeight);
            put16(1);
            put16(24);
            put32(0);
            put32(static_cast<std::uint32_t>(rowBytes * kHeight));
            put32(2835);
            put32(2835);
            put32(0);
            put32(0);
            // A positive height in the header means the bottom row comes first, so the top-down
            // gradient is read from its last row up, and each pixel is turned from red, green,
            // blue to blue, green, red.
            for (int y = kHeight - 1; y >= 0; --y) {
                for (int x = 0; x < kWidth; ++x) {
                    const std::size_t at = static_cast<std::size_t>((y * kWidth + x) * 3);
                    bmp.insert(bmp.end(), {rgb[at + 2], rgb[at + 1], rgb[at]});
                }
                bmp.resize(bmp.size() + static_cast<std::size_t>(rowBytes - kWidth * 3), 0);
            }
            writeBytes(path, bmp);
            break;
        }
        case Fixture::OnePixel: gradient(1, 1).pngsave(name.c_str()); break;
        case Fixture::HugeHeader: writeBytes(path, pngHeaderOnly(100'000, 100'000)); break;
        case Fixture::SliverHeader: writeBytes(path, pngHeaderOnly(1, 9'000'000)); break;
        case Fixture::InterlacedPngHeader: writeBytes(path, pngHeaderOnly(10'000, 10'000, true)); break;
        // Segment lengths count their own two bytes: the frame header's 0x11 is 2 + 1 + 4 + 1 + 3
        // * 3 = 17, the scan header's 0x0C is 2 + 1 + 3 * 2 + 3 = 12. 0x27, 0x10 is 10,000.
        case Fixture::ProgressiveJpegHeader:
            // Start of image, a progressive frame header (8-bit, 10,000 x 10,000, three
            // components sampled 1 x 1), the first scan's header (DC of all three), and the
            // end of image: the decoder holds the coefficients from the first scan on.
            writeBytes(path, {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 8, 0x27, 0x10, 0x27, 0x10, 3, 1, 0x11, 0, 2, 0x11, 1, 3,
                              0x11, 1, 0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0xFF, 0xD9});
            break;
        case Fixture::TruncatedPng: {
            // Noise hardly compresses, so the 90,000 bytes of samples dominate the file and half
            // of it ends inside the pixel data, with the header intact.
            writeNoisePng(path, 200, 150);
            auto bytes = readBytes(path);
            bytes.resize(bytes.size() / 2);
            writeBytes(path, bytes);
            break;
        }
        case Fixture::EmptyFile: writeBytes(path, {}); break;
        case Fixture::TextFile: {
            const std::string text = "This is a text file, not a picture.\n";
            writeBytes(path, {text.begin(), text.end()});
            break;
        }
        // The explicit length 24 is needed because the text begins with a zero byte, at which a
        // plain C string would end. The literal is split after \x18 since the f of "ftyp" is a hex
        // digit and would be read as part of the escape.
        case Fixture::HeifStart: {
            // Box size 24, "ftyp", major brand "heic", minor version 0, compatible "mif1heic".
            const std::string box("\0\0\0\x18" "ftypheic" "\0\0\0\0" "mif1heic", 24);
            writeBytes(path, {box.begin(), box.end()});
            break;
        }
        case Fixture::Svg: {
            const std::string text = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" "
                                     "height=\"16\"><rect width=\"16\" height=\"16\" fill=\"red\"/></svg>\n";
            writeBytes(path, {text.begin(), text.end()});
            break;
        }
    }
}

void writeCirclePng(const std::filesystem::path& path, int width, int height, int diameter) {
    startVipsForTests();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3), 255);
    // The centre is measured between pixel centres, so the disc is symmetric for even sizes too:
    // at width 10 it is 4.5, and a diameter of 4 blackens columns 3 to 6 in the middle rows. A
    // disc larger than the picture is simply clipped.
    const double cx = (width - 1) / 2.0;
    const double cy = (height - 1) / 2.0;
    const double r = diameter / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                const std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
                rgb[at] = rgb[at + 1] = rgb[at + 2] = 0;
            }
        }
    }
    imageOf(rgb, width, height, 3).pngsave(path.string().c_str());
}

void writeNoisePng(const std::filesystem::path& path, int width, int height) {
    startVipsForTests();
    // The fixed seed gives the same noise in each run, and the standard defines this generator's
    // output exactly, so results do not depend on the platform.
    std::mt19937 random(7);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    for (auto& value : rgb) value = static_cast<std::uint8_t>(random() & 0xFF);
    imageOf(rgb, width, height, 3).pngsave(path.string().c_str());
}

void writeRgbPng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    startVipsForTests();
    imageOf(rgb, width, height, 3).pngsave(path.string().c_str());
}

void writeRgbaPng(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    startVipsForTests();
    imageOf(rgba, width, height, 4).pngsave(path.string().c_str());
}

std::vector<std::uint8_t> readRgbPng(const std::filesystem::path& path, int& width, int& height) {
    startVipsForTests();
    VImage picture = VImage::new_from_file(path.string().c_str());
    width = picture.width();
    height = picture.height();
    // Brings grey or 16-bit files to 8-bit sRGB samples, so tests can compare bytes whatever the
    // file stored. Width and height are unaffected.
    picture = picture.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    // libvips allocates this buffer and leaves it to the caller: the pixels are copied into the
    // vector, then it is released with g_free, the counterpart of its allocator.
    void* memory = picture.write_to_memory(&size);
    std::vector<std::uint8_t> rgb(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return rgb;
}

}  // namespace lumacoil::testing
