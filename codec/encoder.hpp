// The run encoder: the picture's 64,000 pixels as a pixel stream.
//
// The stream is a sequence of items with no header, length or terminator:
//   literal  1 byte   b, no escape code          one pixel of index b
//   run      2 bytes  escape code e, count n     n pixels of the colour the table pairs with e
// Pixels follow the raw image order, rows joined, so a run may cross from one row into the next.
// The viewer stops after the item that reaches pixel 64,000, and every stream made here ends
// exactly there. Counts lie between 2 and 253. Only colours with an escape code are ever run
// coded; a single pixel of such a colour, the pixel right after a run closed by a pair, and
// the last three pixels of the picture can still be literals.
//
// The stream is never held whole: it goes out through a small buffer (a ByteSink) while it is
// made, and nothing in the executable records its length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/escape_table.hpp"
#include "codec/picture.hpp"
#include "codec/scan_path.hpp"

namespace lumacoil {

inline constexpr std::size_t kStreamBufferSize = 4096;

// Collects bytes in a buffer of kStreamBufferSize and hands them on in blocks, so the stream
// costs one write per 4 KB rather than one per item.
class ByteSink {
public:
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;
    virtual ~ByteSink() = default;

    void put(std::uint8_t byte) {
        if (used_ == buffer_.size()) flush();
        buffer_[used_++] = byte;
    }
    // The same as putting the bytes one by one, in as few copies as the buffer allows.
    void putBlock(std::span<const std::uint8_t> bytes);
    // The first `count` (at most 3) of the three bytes, as putting them one by one would. With
    // room for all three, all three are stored and only the count differs, so a count worked
    // out by arithmetic costs no branch.
    void putFirst(std::uint8_t first, std::uint8_t second, std::uint8_t third, std::size_t count) {
        if (buffer_.size() - used_ < 3) {
            const std::uint8_t bytes[] = {first, second, third};
            putBlock(std::span(bytes, count));
            return;
        }
        buffer_[used_] = first;
        buffer_[used_ + 1] = second;
        buffer_[used_ + 2] = third;
        used_ += count;
    }
    // Hands on what the buffer holds; the owner calls it once more after the last byte.
    void flush();

protected:
    virtual void drain(std::span<const std::uint8_t> bytes) = 0;

private:
    std::array<std::uint8_t, kStreamBufferSize> buffer_{};
    std::size_t used_ = 0;
};

// Keeps the stream in memory, for tests and benchmarks.
class MemorySink final : public ByteSink {
public:
    std::vector<std::uint8_t> bytes;

private:
    void drain(std::span<const std::uint8_t> block) override;
};

// Encodes the pixels with the table (at least one entry) into the sink, and flushes it.
// `path` chooses the copy of the encoder that runs (codec/scan_path.hpp); all give the same
// stream, and a path the processor cannot run falls back to the portable one.
void encodePixels(std::span<const std::uint8_t> pixels, const EscapeTable& table, ByteSink& sink,
                  ScanPath path = fastestScanPath());

}  // namespace lumacoil
