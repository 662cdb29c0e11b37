// The decoders' limits on files made to cost: each is refused by the decoder as it reads, not
// by a look at the header first, and each is small here (a few hundred KB at most), so that a
// refusal that came late would show as a slow test, and a missed one as a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_loader.hpp"
#include "tests/photo/picture_fixtures.hpp"

namespace lumacoil::photo {
namespace {

using ByteVector = std::vector<std::uint8_t>;

void put16(ByteVector& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// Bits into JPEG entropy-coded bytes: an 0xFF byte is followed by a stuffed 0; the last byte
// is padded with ones.
class JpegBits {
public:
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>((static_cast<unsigned>(byte_) << 1U) | ((bits >> static_cast<unsigned>(i)) & 1U));
            if (++filled_ == 8) flush();
        }
    }
    ByteVector finish() {
        while (filled_ != 0) put(1, 1);
        return std::move(bytes_);
    }

private:
    void flush() {
        bytes_.push_back(byte_);
        if (byte_ == 0xFF) bytes_.push_back(0);
        byte_ = 0;
        filled_ = 0;
    }
    ByteVector bytes_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

void marker(ByteVector& out, std::uint8_t code, const ByteVector& body) {
    out.push_back(0xFF);
    out.push_back(code);
    put16(out, static_cast<unsigned>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
}

// Huffman tables: DC with the one symbol 0 (code "0"); AC with the end-of-band runs EOB0 to
// EOB14 (symbols 0x00 to 0xE0), 4 bits each.
void huffmanTables(ByteVector& out) {
    ByteVector dc{0x00, 1};
    dc.resize(1 + 16, 0);
    dc.push_back(0);
    marker(out, 0xC4, dc);
    ByteVector ac{0x10, 0, 0, 0, 15};
    ac.resize(1 + 16, 0);
    for (std::uint8_t run = 0; run < 15; ++run) ac.push_back(static_cast<std::uint8_t>(run << 4));
    marker(out, 0xC4, ac);
}

// One scan in which every block of the band ends at once: end-of-band runs of at most 32,767.
ByteVector emptyBandScan(std::uint64_t blocks) {
    JpegBits bits;
    while (blocks > 0) {
        const std::uint64_t run = std::min<std::uint64_t>(blocks, 32767);
        int category = 0;
        while ((2ULL << category) <= run) ++category;
        bits.put(static_cast<std::uint32_t>(category), 4);
        bits.put(static_cast<std::uint32_t>(run - (1ULL << category)), category);
        blocks -= run;
    }
    return bits.finish();
}

struct JpegBomb {
    int side = 2000;
    int components = 1;
    bool progressive = true;
    int scans = 883;        // progressive: the DC scan, then single-coefficient bands down to Al 0
    int comments = 0;       // empty COM markers before the frame
    bool fillByte = false;  // an 0xFF fill byte before the frame header
};

// A legal JPEG whose scans carry no data: each still visits every block of its band. A
// sequential one is scanned one component at a time.
ByteVector jpegBomb(const JpegBomb& bomb) {
    ByteVector out{0xFF, 0xD8};
    for (int i = 0; i < bomb.comments; ++i) marker(out, 0xFE, {});
    ByteVector quant{0};
    quant.resize(65, 1);
    marker(out, 0xDB, quant);
    ByteVector frame{8};
    put16(frame, static_cast<unsigned>(bomb.side));
    put16(frame, static_cast<unsigned>(bomb.side));
    frame.push_back(static_cast<std::uint8_t>(bomb.components));
    for (int c = 1; c <= bomb.components; ++c) frame.insert(frame.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
    if (bomb.fillByte) out.push_back(0xFF);
    marker(out, bomb.progressive ? 0xC2 : 0xC0, frame);
    huffmanTables(out);
    const std::uint64_t blocks = static_cast<std::uint64_t>((bomb.side + 7) / 8) * static_cast<std::uint64_t>((bomb.side + 7) / 8);
    const auto scan = [&](int component, int start, int end, int high, int low, std::uint64_t count, bool dc) {
        marker(out, 0xDA, {1, static_cast<std::uint8_t>(component), 0x00, static_cast<std::uint8_t>(start),
                           static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(high << 4 | low)});
        JpegBits bits;
        if (dc) {
            for (std::uint64_t i = 0; i < count; ++i) bits.put(0, 1);  // no change from the last DC
            const ByteVector data = bits.finish();
            out.insert(out.end(), data.begin(), data.end());
        } else {
            const ByteVector data = emptyBandScan(count);
            out.insert(out.end(), data.begin(), data.end());
        }
    };
    if (!bomb.progressive) {
        // Each component its own scan of DC only values: the AC table is not needed.
        for (int c = 1; c <= bomb.components; ++c) scan(c, 0, 63, 0, 0, blocks, true);
    } else {
        for (int c = 1; c <= bomb.components; ++c) scan(c, 0, 0, 0, 0, blocks, true);
        int written = bomb.components;
        for (int k = 1; k <= 63 && written < bomb.scans; ++k) {
            for (int low = 13; low >= 0 && written < bomb.scans; --low, ++written) {
                scan(1 + written % bomb.components, k, k, low == 13 ? 0 : low + 1, low, blocks, false);
            }
        }
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

LoadedFrame framed(const ByteVector& file) { return frameFromBytes(Bytes(file.data(), file.size()), {}); }

TEST(DecoderLimits, AJpegWithTooManyScansIsRefusedWhileItIsRead) {
    const ByteVector bomb = jpegBomb({});
    ASSERT_LT(bomb.size(), 200'000U);
    const LoadedFrame loaded = framed(bomb);
    EXPECT_EQ(loaded.failure, LoadFailure::TooCostly) << loaded.reason;
    // The same file with the scans an encoder writes converts.
    const LoadedFrame few = framed(jpegBomb({.scans = 10}));
    EXPECT_EQ(few.failure, LoadFailure::None) << few.reason;
}

TEST(DecoderLimits, AJpegHeldWholeBeyondTheMemoryLimitIsRefusedHoweverItsMarkersRun) {
    const struct {
        const char* name;
        JpegBomb bomb;
    } kCases[] = {
        {"progressive, four components", {.side = 10000, .components = 4, .scans = 4}},
        {"a fill byte before the frame", {.side = 10000, .components = 3, .scans = 3, .fillByte = true}},
        {"300 empty comments first", {.side = 10000, .components = 3, .scans = 3, .comments = 300}},
        {"sequential, one component a scan", {.side = 10000, .components = 3, .progressive = false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const LoadedFrame loaded = framed(jpegBomb(c.bomb));
        EXPECT_EQ(loaded.failure, LoadFailure::TooCostly) << loaded.reason;
    }
    const LoadedFrame small = framed(jpegBomb({.side = 1000, .components = 3, .progressive = false}));
    EXPECT_EQ(small.failure, LoadFailure::None) << small.reason;
}

// A little-endian TIFF of 8-bit RGB (or 32-bit float RGBA) in tiles whose offsets all point
// at one shared tile, or in one strip with no data, with its tags of the given types.
struct TiffBomb {
    std::uint32_t side = 4096;
    std::uint32_t tile = 16;       // 0: one strip
    std::uint16_t sizeType = 3;    // SHORT; 9 is SLONG
    bool duplicateTileTags = false;  // a second TileWidth and TileLength of 256 after the first
    bool floats = false;
};

ByteVector tiffBomb(const TiffBomb& bomb) {
    using Entry = testing::TiffEntry;
    const std::uint32_t samples = bomb.floats ? 4 : 3;
    const std::uint32_t bits = bomb.floats ? 32 : 8;
    const std::uint32_t tiles = bomb.tile == 0 ? 1 : ((bomb.side + bomb.tile - 1) / bomb.tile) * ((bomb.side + bomb.tile - 1) / bomb.tile);
    const std::uint32_t tileBytes = bomb.tile == 0 ? 16 : bomb.tile * bomb.tile * samples * bits / 8;
    std::vector<Entry> entries{{256, bomb.sizeType, 1, bomb.side}, {257, bomb.sizeType, 1, bomb.side}, {258, 3, 1, bits},
                               {259, 3, 1, 1}, {262, 3, 1, 2}, {277, 3, 1, samples}, {284, 3, 1, 1}};
    if (bomb.floats) entries.insert(entries.end(), {{338, 3, 1, 2}, {339, 3, 1, 3}});
    if (bomb.tile == 0) {
        entries.insert(entries.end(), {{273, 4, 1, 0}, {278, bomb.sizeType, 1, bomb.side}, {279, 4, 1, tileBytes}});
    } else {
        entries.insert(entries.end(), {{322, bomb.sizeType, 1, bomb.tile}, {323, bomb.sizeType, 1, bomb.tile}});
        if (bomb.duplicateTileTags) entries.insert(entries.end(), {{322, 3, 1, 256}, {323, 3, 1, 256}});
        entries.insert(entries.end(), {{324, 4, tiles, 0}, {325, 4, tiles, 0}});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const auto directoryEnd = static_cast<std::uint32_t>(8 + 2 + entries.size() * 12 + 4);
    const std::uint32_t offsetsAt = directoryEnd, countsAt = offsetsAt + 4 * tiles, dataAt = countsAt + 4 * tiles;
    for (Entry& e : entries) {
        if (e.tag == 324 || (e.tag == 273 && bomb.tile == 0)) e.value = bomb.tile == 0 ? dataAt : offsetsAt;
        if (e.tag == 325) e.value = countsAt;
    }
    ByteVector out = testing::tiffHeaderAndDirectory(entries);
    const auto put = [&out](std::uint32_t value, int bytes) { testing::putLittleEndian(out, value, bytes); };
    for (std::uint32_t i = 0; i < tiles && bomb.tile != 0; ++i) put(dataAt, 4);
    for (std::uint32_t i = 0; i < tiles && bomb.tile != 0; ++i) put(tileBytes, 4);
    out.resize(out.size() + tileBytes, 0x80);
    return out;
}

TEST(DecoderLimits, TiffTilesAndSamplesAreCountedAsLibtiffReadsThem) {
    const struct {
        const char* name;
        TiffBomb bomb;
        LoadFailure expected;
    } kCases[] = {
        {"65,536 tiles in SLONG tags", {.sizeType = 9}, LoadFailure::TooCostly},
        {"65,536 tiles, then tags of fewer", {.duplicateTileTags = true}, LoadFailure::TooCostly},
        {"1,525 MB of float samples in SLONG tags", {.side = 10000, .tile = 0, .sizeType = 9, .floats = true}, LoadFailure::TooCostly},
        {"256 tiles in SLONG tags", {.side = 256, .sizeType = 9}, LoadFailure::None},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const LoadedFrame loaded = framed(tiffBomb(c.bomb));
        EXPECT_EQ(loaded.failure, c.expected) << loaded.reason;
    }
}

TEST(DecoderLimits, AnRleBmpIsExpandedInMemory) {
    // Held as one byte a pixel, within the limit (49 megapixels would be 49 MB).
    const LoadedFrame loaded = framed(testing::rleBmp(2000, 2000));
    ASSERT_EQ(loaded.failure, LoadFailure::None) << loaded.reason;
    EXPECT_EQ(loaded.frame.pixels[100 * 320 + 160], (Rgb{255, 192, 0}));
}

}  // namespace
}  // namespace lumacoil::photo
