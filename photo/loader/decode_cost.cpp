/*
 * Judges from a picture's header alone what decoding it would take, and returns a text naming the
 * excess when a limit is passed. decodeCost chooses the TIFF, PNG or JPEG path by the loader's
 * class name, and each path fetches its header bytes through the ReadAt callback. A BMP goes a
 * separate way: bmpExtent parses its first bytes and bmpCost judges the extent. An empty result
 * from decodeCost or bmpCost means no objection; decodeCost also gives it for a header it cannot
 * read.
 */
#include "photo/loader/decode_cost.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace lumacoil::photo {

namespace {

// The TIFF format's own numbers.
constexpr std::uint16_t kClassicVersion = 42;
constexpr std::uint16_t kBigTiffVersion = 43;
enum TiffTag : std::uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kTileWidth = 322,
    kTileLength = 323,
};
// Only unsigned integer types are listed, as sizes and counts are stored in these.
enum TiffType : std::uint16_t { kByte = 1, kShort = 3, kLong = 4, kLong8 = 16 };
// A directory with more entries than this is no picture's.
constexpr std::uint64_t kMostEntries = 4096;

// Reads a TIFF's numbers in the file's own byte order and with the field widths of its flavour,
// classic or BigTIFF. It keeps a reference to the callback, which must outlive the reader.
class TiffReader {
public:
    TiffReader(const ReadAt& read, bool bigEndian, bool big) : read_(read), bigEndian_(bigEndian), big_(big) {}

    // Empty when the callback fails or when more than 8 bytes are asked for, the most a 64-bit
    // value holds.
    std::optional<std::uint64_t> number(std::uint64_t offset, std::size_t size) const {
        std::array<std::uint8_t, 8> bytes{};
        if (size > bytes.size() || !read_(offset, size, bytes.data())) return std::nullopt;
        return decode(bytes.data(), size);
    }

    std::uint64_t decode(const std::uint8_t* bytes, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // The most significant byte comes first in either order: the bytes 2A 00 of a
            // little-endian file are taken from the end, 0x00 then 0x2A, and give 42.
            const std::uint8_t byte = bytes[bigEndian_ ? i : size - 1 - i];
            value = value << 8 | byte;
        }
        return value;
    }

    std::size_t offsetSize() const { return big_ ? 8 : 4; }
    std::size_t countSize() const { return big_ ? 8 : 2; }
    // An entry is a tag and a type of 2 bytes each, then a count and a value field of offsetSize()
    // bytes each: 4 + 2 x 4 = 12, or 4 + 2 x 8 = 20.
    std::size_t entrySize() const { return big_ ? 20 : 12; }

    // The first value of an entry: in the entry itself when all its values fit there, else
    // at the offset the entry holds.
    std::optional<std::uint64_t> firstValue(const std::uint8_t* entry) const {
        const std::uint16_t type = static_cast<std::uint16_t>(decode(entry + 2, 2));
        const std::size_t size = type == kByte ? 1 : type == kShort ? 2 : type == kLong ? 4 : type == kLong8 ? 8 : 0;
        if (size == 0) return std::nullopt;
        const std::uint64_t count = decode(entry + 4, offsetSize());
        if (count == 0) return std::nullopt;
        const std::uint8_t* field = entry + 4 + offsetSize();
        // Compared by division: count * size may wrap, and an 8-byte value never fits in a
        // classic entry's 4.
        if (count <= offsetSize() / size) return decode(field, size);
        // Three 16-bit BitsPerSample values need 6 bytes, but a classic entry has room for 4 / 2 =
        // 2, so its field holds their offset; only the first value is read there.
        return number(decode(field, offsetSize()), size);
    }

private:
    const ReadAt& read_;
    bool bigEndian_;
    bool big_;
};

}  // namespace

// Reads the first directory only. A wanted entry without a readable value gives up the whole
// layout, not just its field. An absent tag leaves its field as TiffLayout starts it, and the last
// of a repeated tag counts.
std::optional<TiffLayout> tiffLayout(const ReadAt& read) {
    std::array<std::uint8_t, 16> header{};
    if (!read(0, 8, header.data())) return std::nullopt;
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    if (!bigEndian && !(header[0] == 'I' && header[1] == 'I')) return std::nullopt;
    // The flavour is not known yet, but decode does not depend on it, so a reader set to classic
    // can fetch the version.
    const TiffReader probe(read, bigEndian, false);
    const auto version = probe.decode(header.data() + 2, 2);
    if (version != kClassicVersion && version != kBigTiffVersion) return std::nullopt;
    const bool big = version == kBigTiffVersion;
    const TiffReader tiff(read, bigEndian, big);
    // BigTIFF has 4 more bytes between the version and the directory's offset, and that offset is
    // 8 bytes wide.
    const std::optional<std::uint64_t> directory = big ? tiff.number(8, 8) : tiff.number(4, 4);
    if (!directory) return std::nullopt;
    const std::optional<std::uint64_t> entries = tiff.number(*directory, tiff.countSize());
    // Checked before the table is allocated: 4096 entries of 20 bytes keep it to 81,920 bytes.
    if (!entries || *entries == 0 || *entries > kMostEntries) return std::nullopt;
    std::vector<std::uint8_t> table(static_cast<std::size_t>(*entries) * tiff.entrySize());
    if (!read(*directory + tiff.countSize(), table.size(), table.data())) return std::nullopt;
    TiffLayout layout;
    for (std::size_t i = 0; i < *entries; ++i) {
        const std::uint8_t* entry = table.data() + i * tiff.entrySize();
        const auto tag = static_cast<std::uint16_t>(tiff.decode(entry, 2));
        std::uint64_t* field = tag == kImageWidth        ? &layout.width
                               : tag == kImageLength     ? &layout.height
                               : tag == kBitsPerSample   ? &layout.bitsPerSample
                               : tag == kSamplesPerPixel ? &layout.samplesPerPixel
                               : tag == kRowsPerStrip    ? &layout.rowsPerStrip
                               : tag == kTileWidth       ? &layout.tileWidth
                               : tag == kTileLength      ? &layout.tileHeight
                                                         : nullptr;
        if (field == nullptr) continue;
        const std::optional<std::uint64_t> value = tiff.firstValue(entry);
        if (!value) return std::nullopt;
        *field = *value;
    }
    return layout;
}

// Tests the samples of the whole picture first, then the piece decoded at once: a tile when the
// layout has tiles, otherwise a strip. The first limit passed decides the text.
std::optional<std::string> tooCostly(const TiffLayout& layout) {
    // Sizes of a real picture stay far below 2^32 on each side, so these products cannot
    // overflow; a header claiming more is refused by its pixel count anyway.
    constexpr std::uint64_t kSide = 1ULL << 32;
    if (layout.width >= kSide || layout.height >= kSide || layout.tileWidth >= kSide || layout.tileHeight >= kSide ||
        layout.samplesPerPixel > 64 || layout.bitsPerSample > 64) {
        return std::nullopt;
    }
    const std::uint64_t bitsPerPixel = layout.samplesPerPixel * layout.bitsPerSample;
    // Each row is rounded up to whole bytes before the height multiplies it: 10 pixels of 1 bit
    // take (10 + 7) / 8 = 2 bytes.
    const auto bytesOf = [&](std::uint64_t width, std::uint64_t height) { return (width * bitsPerPixel + 7) / 8 * height; };
    const std::uint64_t decoded = bytesOf(layout.width, layout.height);
    if (decoded > kMostDecodedBytes) {
        return std::to_string(decoded >> 20) + " MB of samples, more than " + std::to_string(kMostDecodedBytes >> 20);
    }
    // Both sides must be set, which also keeps the divisions below from dividing by 0.
    if (layout.tileWidth > 0 && layout.tileHeight > 0) {
        // Tiles cut by the right or bottom edge count whole: 1000 x 600 pixels in tiles of 256 x
        // 256 make 4 x 3 = 12.
        const std::uint64_t tiles = (layout.width + layout.tileWidth - 1) / layout.tileWidth *
                                    ((layout.height + layout.tileHeight - 1) / layout.tileHeight);
        if (tiles > kMostTiles) {
            return std::to_string(tiles) + " tiles of " + std::to_string(layout.tileWidth) + " x " +
                   std::to_string(layout.tileHeight) + ", more than " + std::to_string(kMostTiles);
        }
        const std::uint64_t tile = bytesOf(layout.tileWidth, layout.tileHeight);
        if (tile > kMostBytesAtOnce) {
            return "tiles of " + std::to_string(tile >> 20) + " MB each, more than " + std::to_string(kMostBytesAtOnce >> 20);
        }
        return std::nullopt;
    }
    // With no rows per strip given, or more than the picture has, the whole picture is one strip.
    const std::uint64_t rows = layout.rowsPerStrip == 0 ? layout.height : std::min(layout.rowsPerStrip, layout.height);
    const std::uint64_t strip = bytesOf(layout.width, rows);
    if (strip > kMostBytesAtOnce) {
        return "strips of " + std::to_string(strip >> 20) + " MB each, more than " + std::to_string(kMostBytesAtOnce >> 20);
    }
    return std::nullopt;
}

namespace {

std::uint64_t bigEndianAt(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// A size equal to the limit still passes. The text counts MB of 2^20 bytes, rounded down.
std::optional<std::string> heldWhole(std::uint64_t bytes, const char* what) {
    if (bytes <= kMostBytesAtOnce) return std::nullopt;
    return std::string(what) + " of " + std::to_string(bytes >> 20) + " MB held whole, more than " +
           std::to_string(kMostBytesAtOnce >> 20);
}

// The PNG header (IHDR) is the first chunk: width and height at 16 and 20, then the bit
// depth, the colour type and, at 28, the interlace method.
std::optional<std::string> pngCost(const ReadAt& read) {
    std::array<std::uint8_t, 29> header{};
    if (!read(0, header.size(), header.data())) return std::nullopt;
    if (header[28] == 0) return std::nullopt;  // not interlaced: decoded a few rows at a time
    const std::uint64_t width = bigEndianAt(&header[16], 4);
    const std::uint64_t height = bigEndianAt(&header[20], 4);
    // Depths below 8 bits count as a full byte a sample.
    const std::uint64_t bytesPerSample = header[24] == 16 ? 2 : 1;
    // Grey, (palette expanded to) RGBA, RGB, grey and alpha, RGBA; unknown types as RGBA.
    constexpr std::array<std::uint64_t, 7> kChannels{1, 4, 3, 4, 2, 4, 4};
    const std::uint64_t channels = header[25] < kChannels.size() ? kChannels[header[25]] : 4;
    // 4000 x 3000 pixels of 8-bit RGB come to 36,000,000 bytes, reported as 34 MB if that is over
    // the limit.
    return heldWhole(width * height * channels * bytesPerSample, "an interlaced picture");
}

// A JPEG's markers up to its frame header (SOFn): a progressive frame (SOF2, SOF6, SOF10,
// SOF14) keeps every component's coefficients, two bytes a sample, at its own sampling.
std::optional<std::string> jpegCost(const ReadAt& read) {
    constexpr int kMostSegments = 256;
    // Starts past the two-byte start-of-image marker, which has no length field.
    std::uint64_t at = 2;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        std::array<std::uint8_t, 4> marker{};
        if (!read(at, marker.size(), marker.data()) || marker[0] != 0xFF) return std::nullopt;
        const std::uint8_t code = marker[1];
        const std::uint64_t length = bigEndianAt(&marker[2], 2);
        // 0xC4, 0xC8 and 0xCC lie among the SOF codes but start no frame: they are Huffman tables,
        // a reserved code and arithmetic conditioning.
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame) {
            if (length < 2) return std::nullopt;
            // The length counts its own two bytes but not the marker's: a segment at 2 with length
            // 16 is followed by one at 20.
            at += 2 + length;
            continue;
        }
        const bool progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
        if (!progressive) return std::nullopt;
        // Room for the 6 fixed bytes and 3 more for each of the 255 components that a one-byte
        // count can name, so the loops below stay inside the array.
        std::array<std::uint8_t, 6 + 3 * 255> header{};
        if (length < 8 || !read(at + 4, std::min<std::size_t>(length - 2, header.size()), header.data())) {
            return std::nullopt;
        }
        const std::uint64_t height = bigEndianAt(&header[1], 2);
        const std::uint64_t width = bigEndianAt(&header[3], 2);
        const std::size_t components = header[5];
        // The segment must be long enough for the components it claims, otherwise the sampling
        // factors would be the array's zeros and not the file's.
        if (length - 2 < 6 + 3 * components) return std::nullopt;
        // Each component's sampling factors, across in the high and down in the low four bits.
        const auto across = [&](std::size_t c) { return std::max<std::uint64_t>(1, header[7 + 3 * c] >> 4U); };
        // In both directions a factor of 0 counts as 1, so such a component still adds its
        // samples.
        const auto down = [&](std::size_t c) { return std::max<std::uint64_t>(1, header[7 + 3 * c] & 0xFU); };
        std::uint64_t mostAcross = 1, mostDown = 1;
        for (std::size_t c = 0; c < components; ++c) {
            mostAcross = std::max(mostAcross, across(c));
            mostDown = std::max(mostDown, down(c));
        }
        std::uint64_t samples = 0;
        for (std::size_t c = 0; c < components; ++c) {
            // Each side is scaled by the component's share of the largest factor and rounded up.
            // For 4000 x 3000 with factors 2x2, 1x1 and 1x1 that is 12,000,000 + 2 x (2000 x 1500)
            // = 18,000,000 samples, or 36,000,000 bytes of coefficients.
            samples += (width * across(c) + mostAcross - 1) / mostAcross * ((height * down(c) + mostDown - 1) / mostDown);
        }
        return heldWhole(2 * samples, "a progressive picture's coefficients");
    }
    return std::nullopt;
}

// The fields of a BMP's headers that bmpExtent reads (little-endian): the pixels' offset at
// 10, the info header's size at 14, then width and height (16 bits each in the old 12-byte
// header, 32 bits in the others), the bits per pixel and the compression.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    // Goes from the last byte, the most significant, down to the first. The callers check
    // beforehand that the text is long enough.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpCoreHeaderSize = 12;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
enum BmpCompression : std::uint32_t { kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3, kBmpAlphaBitFields = 6 };

}  // namespace

// The problem text is set in advance so that the early returns carry it. It stays set on success
// too, so it means something only when the result is empty.
std::optional<BmpExtent> bmpExtent(std::string_view start, std::string& problem) {
    problem = "a BMP header that is cut short or not one";
    // The 4 bytes after the file header are the info header's size, which tells the two header
    // layouts apart.
    if (start.size() < kBmpFileHeaderSize + 4) return std::nullopt;
    const std::uint32_t offset = littleEndian(start, 10, 4);
    const std::uint32_t infoSize = littleEndian(start, 14, 4);
    BmpExtent extent;
    std::uint32_t bits = 0;
    std::uint32_t compression = kBmpRgb;
    if (infoSize == kBmpCoreHeaderSize && start.size() >= kBmpFileHeaderSize + kBmpCoreHeaderSize) {
        extent.width = littleEndian(start, 18, 2);
        extent.height = littleEndian(start, 20, 2);
        bits = littleEndian(start, 24, 2);
    } else if (infoSize >= kBmpInfoHeaderSize && start.size() >= kBmpFileHeaderSize + kBmpInfoHeaderSize) {
        // Read as signed, so a width with its top bit set turns negative and is refused below. The
        // height is widened to 64 bits before std::abs, as -2^31 has no positive counterpart in 32
        // bits.
        extent.width = static_cast<std::int32_t>(littleEndian(start, 18, 4));
        // Negative for a picture stored top row first.
        extent.height = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(littleEndian(start, 22, 4))));
        bits = littleEndian(start, 28, 2);
        compression = littleEndian(start, 30, 4);
    } else {
        return std::nullopt;
    }
    if (extent.width <= 0 || extent.height <= 0 || bits == 0 || bits > 32) return std::nullopt;
    const auto width = static_cast<std::uint64_t>(extent.width);
    const auto height = static_cast<std::uint64_t>(extent.height);
    switch (compression) {
        case kBmpRgb:
        case kBmpBitFields:
        case kBmpAlphaBitFields:
            // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 +
            // 31) / 32 = 8 words, or 32 bytes.
            extent.bytes = offset + (width * bits + 31) / 32 * 4 * height;
            break;
        // The run-length length depends on the pixels, so an estimate from the sides stands in for
        // it: 3 x 2 pixels give (6 + 2) x 2 + 2 = 18 bytes after the offset.
        case kBmpRle8:
        case kBmpRle4:
            // At worst every pixel a run of its own (two bytes), and each row's end and the
            // picture's end marked (two bytes each).
            extent.bytes = offset + (2 * width + 2) * height + 2;
            break;
        default:
            problem = "BMP holding JPEG or PNG";
            return std::nullopt;
    }
    return extent;
}


// Expects an extent that bmpExtent returned: its sides are above 0, so the casts to unsigned keep
// their values.
std::optional<std::string> bmpCost(const BmpExtent& extent) {
    const auto pixels = static_cast<std::uint64_t>(extent.width) * static_cast<std::uint64_t>(extent.height);
    if (pixels <= kMostBmpPixels) return std::nullopt;
    return "a BMP of " + std::to_string(pixels / 1'000'000) + " megapixels decoded whole, more than " +
           std::to_string(kMostBmpPixels / 1'000'000);
}

// The class name is matched by its beginning, so libvips's file, buffer and source variants of a
// loader share one path. A loader that matches no branch gets no objection.
std::optional<std::string> decodeCost(std::string_view loaderClass, const ReadAt& read) {
    if (loaderClass.starts_with("VipsForeignLoadTiff")) {
        const std::optional<TiffLayout> layout = tiffLayout(read);
        return layout ? tooCostly(*layout) : std::nullopt;
    }
    if (loaderClass.starts_with("VipsForeignLoadPng")) return pngCost(read);
    if (loaderClass.starts_with("VipsForeignLoadJpeg")) return jpegCost(read);
    return std::nullopt;
}

}  // namespace lumacoil::photo
