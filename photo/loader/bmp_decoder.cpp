// BMP, decoded here. The libraries that read BMP for libvips (ImageMagick) keep a decoded
// picture in a cache file in TMPDIR, and no small library made for BMP alone is packaged;
// the format is simple enough to read in full in a page of code: uncompressed rows of 1 to 32
// bits, bit fields, and RLE4 and RLE8. Rows stored from the bottom are read from memory in
// place; an RLE picture is expanded whole first (its runs may skip anywhere), within the limit
// of what may be held.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "codec/bmp_layout.hpp"
#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

using namespace bmp_layout;

// Works from the highest byte down, so the bytes 34 12 give 0x1234 whatever the machine's own byte
// order. Nothing is checked here: a caller compares the file's size with the range first, and size
// is at most 4.
std::uint32_t littleEndian(Bytes bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

// One channel of a pixel by its bit mask, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t most = 0;  // the mask's largest value, shifted down
    // A zero mask is kept apart because countr_zero gives 32 for it, and shifting a 32-bit value
    // by 32 is undefined.
    explicit Channel(std::uint32_t m = 0)
        : mask(m), shift(m == 0 ? 0 : std::countr_zero(m)), most(m == 0 ? 0 : m >> std::countr_zero(m)) {}
    std::uint8_t of(std::uint32_t pixel) const {
        // A channel without a mask gives 0, which also keeps a zero out of the division below.
        if (most == 0) return 0;
        // The mask 0x7C00 has a shift of 10 and a most of 31: a stored 16 becomes 16 * 255 / 31 =
        // 131, and a stored 31 becomes 255.
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255U / most);
    }
};

// Filled by readLayout and only read after that. Once readLayout succeeds, both sides are above
// zero and bits is one of its six depths.
struct BmpLayout {
    std::uint32_t pixelsAt = 0;
    std::int64_t width = 0;
    // Held without its sign, which goes to topDown.
    std::int64_t height = 0;
    bool topDown = false;
    std::uint32_t bits = 0;
    // The core header has no such field, so a picture with that header stays at kRgb.
    std::uint32_t compression = kRgb;
    std::array<Channel, 4> channels;  // red, green, blue, alpha
    // May hold fewer colours than the bits can index; paletteColour covers the rest.
    std::vector<std::array<std::uint8_t, 4>> palette;
};

// Sets the channels expandRow uses for 16 and 32 bits. Without bit fields, the other depths keep
// zero masks, and a zero fourth mask is what decodeBmp and expandRow take as a picture without
// alpha.
DecodeFailure readMasks(Bytes file, std::uint32_t infoSize, BmpLayout& layout) {
    const bool fields = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
    if (layout.bits == 16 && !fields) {
        layout.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
        return {};
    }
    // The fourth byte of a plain 32-bit pixel gets no mask, so it is ignored and the pixel comes
    // out opaque.
    if (layout.bits == 32 && !fields) {
        layout.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel()};
        return {};
    }
    if (!fields) return {};
    // With three masks the alpha channel keeps its zero mask.
    const std::size_t masks = layout.compression == kAlphaBitFields || infoSize >= kV4HeaderSize ? 4 : 3;
    if (file.size() < kMasksAt + 4 * masks) return {LoadFailure::Damaged, "a BMP cut short"};
    for (std::size_t i = 0; i < masks; ++i) {
        layout.channels[i] = Channel(littleEndian(file, kMasksAt + 4 * i, 4));
    }
    return {};
}

void readPalette(Bytes file, std::uint32_t infoSize, std::uint32_t used, BmpLayout& layout) {
    // Core header palettes have three bytes a colour, the others four, of which the last is not
    // used.
    const std::size_t entry = infoSize == kCoreHeaderSize ? 3 : 4;
    const std::size_t at = kFileHeaderSize + infoSize;
    const std::size_t most = layout.bits <= 8 ? std::size_t{1} << layout.bits : 0;
    // A count of 0 means a full palette, 256 colours at 8 bits. A count above what the bits can
    // index is cut to that, and above 8 bits most is 0, so no palette is read.
    const std::size_t count = std::min<std::size_t>(used == 0 ? most : used, most);
    // A palette that runs past the end of the file is kept up to its last whole entry.
    for (std::size_t i = 0; i < count && at + entry * (i + 1) <= file.size(); ++i) {
        const std::size_t p = at + entry * i;
        // Colours are stored blue first, hence the reversed offsets.
        layout.palette.push_back({file[p + 2], file[p + 1], file[p], 255});
    }
}

// Each header is read only after the file is known to be long enough for it, and the masks and
// palette only after the depth and compression have been checked, since both depend on them.
DecodeFailure readLayout(Bytes file, BmpLayout& layout) {
    if (file.size() < kFileHeaderSize + 4) return {LoadFailure::Damaged, "a BMP header cut short"};
    layout.pixelsAt = littleEndian(file, kPixelOffsetAt, 4);
    const std::uint32_t infoSize = littleEndian(file, kInfoHeaderSizeAt, 4);
    std::uint32_t used = 0;
    if (infoSize == kCoreHeaderSize && file.size() >= kFileHeaderSize + kCoreHeaderSize) {
        layout.width = littleEndian(file, kCoreWidthAt, 2);
        layout.height = littleEndian(file, kCoreHeightAt, 2);
        layout.bits = littleEndian(file, kCoreBitsPerPixelAt, 2);
    } else if (infoSize >= kInfoHeaderSize && file.size() >= kFileHeaderSize + kInfoHeaderSize) {
        layout.width = static_cast<std::int32_t>(littleEndian(file, kWidthAt, 4));
        // The sign is taken at 32 bits and the value widened before it is negated: the opposite of
        // -2147483648 does not fit in 32 bits.
        const auto height = static_cast<std::int64_t>(static_cast<std::int32_t>(littleEndian(file, kHeightAt, 4)));
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bits = littleEndian(file, kBitsPerPixelAt, 2);
        layout.compression = littleEndian(file, kCompressionAt, 4);
        used = littleEndian(file, kColoursUsedAt, 4);
    } else {
        return {LoadFailure::Damaged, "not a BMP header"};
    }
    // Asked before the depth is checked, because such a header may give 0 bits a pixel and would
    // be reported as damaged instead.
    if (layout.compression == kJpeg || layout.compression == kPng) return {LoadFailure::NotSupported, "BMP holding JPEG or PNG"};
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    constexpr std::array<std::uint32_t, 6> kBits{1, 4, 8, 16, 24, 32};
    // An RLE picture must be stored bottom up with the depth its compression names, as expandRuns
    // tells nibbles from bytes by the compression alone.
    if (layout.width <= 0 || layout.height <= 0 || std::find(kBits.begin(), kBits.end(), layout.bits) == kBits.end() ||
        layout.compression > kAlphaBitFields || (rle && (layout.topDown || layout.bits != (layout.compression == kRle8 ? 8U : 4U)))) {
        return {LoadFailure::Damaged, "a BMP header that is not one"};
    }
    if (DecodeFailure failure = readMasks(file, infoSize, layout); failure.failed()) return failure;
    readPalette(file, infoSize, used, layout);
    if (layout.bits <= 8 && layout.palette.empty()) return {LoadFailure::Damaged, "a BMP without its colours"};
    return {};
}

// An index beyond a short palette gives opaque black instead of a read past the vector's end.
std::array<std::uint8_t, 4> paletteColour(const BmpLayout& layout, std::uint32_t index) {
    return index < layout.palette.size() ? layout.palette[index] : std::array<std::uint8_t, 4>{0, 0, 0, 255};
}

// One stored row of an uncompressed BMP into RGBA.
void expandRow(const BmpLayout& layout, const std::uint8_t* stored, std::uint8_t* rgba) {
    const auto width = static_cast<std::size_t>(layout.width);
    const bool alpha = layout.channels[3].mask != 0;
    for (std::size_t x = 0; x < width; ++x) {
        std::array<std::uint8_t, 4> colour{};
        if (layout.bits <= 8) {
            const std::size_t bit = x * layout.bits;
            // Pixels fill a byte from its high bits down. At 4 bits, x = 1 starts at bit 4 and is
            // shifted by 0, the low half of the first byte; at 1 bit, x = 3 is shifted by 4.
            const std::uint32_t index = (stored[bit / 8] >> (8 - layout.bits - bit % 8)) & ((1U << layout.bits) - 1);
            colour = paletteColour(layout, index);
        } else if (layout.bits == 24) {
            colour = {stored[3 * x + 2], stored[3 * x + 1], stored[3 * x], 255};
        } else {
            const std::size_t size = layout.bits / 8;
            std::uint32_t pixel = 0;
            for (std::size_t i = size; i-- > 0;) pixel = pixel << 8 | stored[size * x + i];
            colour = {layout.channels[0].of(pixel), layout.channels[1].of(pixel), layout.channels[2].of(pixel),
                      alpha ? layout.channels[3].of(pixel) : std::uint8_t{255}};
        }
        std::copy(colour.begin(), colour.end(), rgba + 4 * x);
    }
}

DecodeFailure decodeRows(Bytes file, const BmpLayout& layout, PictureReceiver& receiver) {
    const auto width = static_cast<std::uint64_t>(layout.width);
    const auto height = static_cast<std::uint64_t>(layout.height);
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 *
    // 4 gives 12 bytes, 9 of them pixels.
    const std::uint64_t stride = (width * layout.bits + 31) / 32 * 4;
    // The offset is compared first, so that the subtraction after it cannot wrap. Checking all the
    // rows here lets the loop below read without checks, and a short file fails before the
    // receiver's begin.
    if (layout.pixelsAt > file.size() || stride * height > file.size() - layout.pixelsAt) {
        return {LoadFailure::Damaged, "the BMP's pixels end early"};
    }
    // One buffer serves every row, so a receiver has to take what it needs before its row call
    // returns.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * width));
    receiver.begin(static_cast<int>(width), static_cast<int>(height));
    for (std::uint64_t y = 0; y < height; ++y) {
        // Rows are handed over from the top, so a picture stored bottom up is read from its last
        // stored row back to its first.
        const std::uint64_t stored = layout.topDown ? y : height - 1 - y;
        expandRow(layout, file.data() + layout.pixelsAt + stored * stride, row.data());
        receiver.row(row.data());
    }
    return {};
}

// The i-th of a byte's two 4-bit indices, high first.
std::uint8_t nibble(std::uint8_t byte, std::size_t i) { return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0xF); }

// An RLE picture's colour indices, bottom row first as stored; false when its data ends early.
bool expandRuns(Bytes file, const BmpLayout& layout, std::vector<std::uint8_t>& indices) {
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    const bool four = layout.compression == kRle4;
    // The position in the picture, with y counted from the bottom row, and the place of the next
    // two-byte code in the file.
    std::size_t x = 0, y = 0, at = layout.pixelsAt;
    // Pixels past the row's end are dropped, not carried into the next row; x still moves on, as
    // later codes count from it.
    const auto put = [&](std::uint8_t index) {
        if (x < width && y < height) indices[y * width + x] = index;
        ++x;
    };
    while (y < height) {
        if (at + 2 > file.size()) return false;
        const std::uint8_t count = file[at], value = file[at + 1];
        at += 2;
        if (count > 0) {
            // In RLE4 the value holds two indices used in turn: a count of 5 with 0x12 gives 1, 2,
            // 1, 2, 1.
            for (std::size_t i = 0; i < count; ++i) put(four ? nibble(value, i) : value);
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            // The end mark may come before the last row; pixels not reached keep the index 0 that
            // decodeRuns filled in.
            return true;
        } else if (value == 2) {
            if (at + 2 > file.size()) return false;
            // A jump moves right and up by the next two bytes. It may leave the picture, in which
            // case put drops what follows or the loop ends.
            x += file[at], y += file[at + 1];
            at += 2;
        } else {
            // From 3 up, the value counts literal indices that follow in the file: 5 of them take
            // 3 bytes in RLE4 and 5 in RLE8.
            const std::size_t bytes = four ? (value + 1U) / 2 : value;
            if (at + bytes > file.size()) return false;
            for (std::size_t i = 0; i < value; ++i) put(four ? nibble(file[at + i / 2], i) : file[at + i]);
            // Literal data is padded to an even length, so 3 bytes move the position by 4.
            at += (bytes + 1) / 2 * 2;
        }
    }
    return true;
}

DecodeFailure decodeRuns(Bytes file, const BmpLayout& layout, PictureReceiver& receiver) {
    const auto width = static_cast<std::size_t>(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    // One byte is held for each pixel, and the limit is asked before the vector is allocated. The
    // header alone sets this size, however small the file is.
    if (DecodeFailure refusal = heldTooMuch(std::uint64_t{width} * height, "an RLE picture"); refusal.failed()) return refusal;
    std::vector<std::uint8_t> indices(width * height, 0);
    if (!expandRuns(file, layout, indices)) return {LoadFailure::Damaged, "the BMP's runs end early"};
    std::vector<std::uint8_t> row(4 * width);
    receiver.begin(static_cast<int>(width), static_cast<int>(height));
    for (std::size_t y = 0; y < height; ++y) {
        // The indices lie bottom row first, so the top row of the picture is the last one in
        // memory.
        const std::uint8_t* stored = indices.data() + (height - 1 - y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const auto colour = paletteColour(layout, stored[x]);
            std::copy(colour.begin(), colour.end(), row.data() + 4 * x);
        }
        receiver.row(row.data());
    }
    return {};
}

}  // namespace

// The receiver is called in a fixed order: header, which may refuse the picture before any pixel
// is decoded, then begin, then one row call for each row from the top.
DecodeFailure decodeBmp(Bytes file, PictureReceiver& receiver) {
    BmpLayout layout;
    if (DecodeFailure failure = readLayout(file, layout); failure.failed()) return failure;
    PictureInfo info;
    // A height of -2147483648 becomes 2147483648, one more than an int holds; the cap keeps it
    // from turning negative before the receiver judges the size.
    info.width = static_cast<int>(std::min<std::int64_t>(layout.width, INT32_MAX));
    info.height = static_cast<int>(std::min<std::int64_t>(layout.height, INT32_MAX));
    info.hasAlpha = layout.channels[3].mask != 0;
    if (DecodeFailure refusal = receiver.header(info); refusal.failed()) return refusal;
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    return rle ? decodeRuns(file, layout, receiver) : decodeRows(file, layout, receiver);
}

}  // namespace lumacoil::photo
