// Writes the viewer executable: viewer code, signature, packed palette and picture.
//
// The layout is produced here once, for any destination: an ExecutableSink takes the blocks in
// file order, each numbered by its write site, and gives the byte sink that the pixel stream
// goes through. pixcom and dibcom write to a DOS file (core/viewer_executable_file.hpp), where
// every block write is checked at its site; imgcom writes to memory and picks the smaller
// variant before anything reaches a file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "codec/palette_packing.hpp"
#include "codec/picture.hpp"

namespace lumacoil {

// The block writes of the layout, numbered in file order: the compressed variant's 0001 to
// 000D (000D is the escape table), the uncompressed variant's 0011 to 0018 (0018 the pixels).
using WriteSite = std::uint16_t;
constexpr WriteSite compressedWriteSite(std::uint16_t step) { return step; }
constexpr WriteSite uncompressedWriteSite(std::uint16_t step) {
    return static_cast<WriteSite>(0x0010 + step);
}

// Where the executable goes, from its first byte on.
class ExecutableSink {
public:
    ExecutableSink() = default;
    ExecutableSink(const ExecutableSink&) = delete;
    ExecutableSink& operator=(const ExecutableSink&) = delete;
    virtual ~ExecutableSink() = default;

    // One block of the layout, after everything written so far.
    virtual void writeBlock(std::span<const std::uint8_t> bytes, WriteSite site) = 0;
    // Where the pixel stream goes, after the escape table; the encoder flushes it at the end.
    virtual ByteSink& pixelStream() = 0;
};

// The whole executable in memory.
class MemoryExecutableSink final : public ExecutableSink {
public:
    MemoryExecutableSink() : stream_(bytes) {}

    std::vector<std::uint8_t> bytes;

    void writeBlock(std::span<const std::uint8_t> block, WriteSite) override {
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    ByteSink& pixelStream() override { return stream_; }

private:
    class Appender final : public ByteSink {
    public:
        explicit Appender(std::vector<std::uint8_t>& to) : to_(to) {}

    private:
        void drain(std::span<const std::uint8_t> block) override {
            to_.insert(to_.end(), block.begin(), block.end());
        }
        std::vector<std::uint8_t>& to_;
    };
    Appender stream_;
};

// Writes the whole file into `sink`. Compressed: the code for N = table.size() entries (at
// least one), the escape table and the pixel stream; uncompressed: the 64,000 pixels as they
// are, and the table is not used.
void writeViewerExecutable(ExecutableSink& sink, bool compressed, const EscapeTable& table,
                           const PackedPalette& packedPalette, PixelSpan pixels);

}  // namespace lumacoil
