// The limits every decoder works under, enforced by the decoder as it goes.
//
// A picture's header can lie, and a legal file can cost far more to decode than its size:
// a progressive JPEG's scans are each a pass over all the picture's blocks (883 of them in a
// file of 284 KB), a TIFF's tiles are decoded one by one, an interlaced PNG or a JPEG stored
// in several scans is held whole until its last pass. So the decoders count what they do
// (blocks visited by scans, tiles and strips read, bytes held at once) against these limits
// and stop where one would be passed: by counting work, never by a clock, so that whether a
// file is refused does not depend on how loaded the machine is. The numbers are set so that
// anything allowed decodes in a few seconds and well under a gigabyte on a desktop machine
// (docs/benchmarks.md has the measurements), while a 100-megapixel photo still passes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "photo/loader/load_failure.hpp"

namespace lumacoil::photo {

// The largest file read: the decoders read from its bytes in memory.
inline constexpr std::uint64_t kMostFileBytes = 256ULL << 20;
// What a decoder may hold at once: a progressive JPEG's coefficients (two bytes a sample), an
// interlaced PNG or GIF whole, a row of TIFF tiles or one strip. A 100-megapixel photo in
// 4:2:0 holds 300 MB of coefficients; 100 megapixels of 8-bit RGBA held whole are 400 MB.
inline constexpr std::uint64_t kMostHeldBytes = 320ULL << 20;
// All the samples a picture decodes to, at its stored depth: 100 megapixels of 16-bit RGBA.
inline constexpr std::uint64_t kMostDecodedBytes = 800ULL << 20;
// A JPEG's scans, each counted by the 8 x 8 blocks it visits: a baseline 100-megapixel photo
// in 4:2:0 visits 2.4 million, a progressive one (ten scans) about 10 million; each scan of a
// 10,000-square grey picture visits 1.6 million, empty or not.
inline constexpr std::uint64_t kMostScanBlocks = 64'000'000;
// The scans of a JPEG: encoders write ten or so; the format allows 883 for one component alone.
inline constexpr std::uint64_t kMostScans = 100;
// A TIFF's tiles, each decoded on its own: a 100-megapixel photo in tiles of 64 x 64 has 24,415.
inline constexpr std::uint64_t kMostTiffTiles = 32'768;
// A TIFF's strips, each read on its own (cheaper than a tile): one row a strip for the tallest
// picture allowed.
inline constexpr std::uint64_t kMostTiffStrips = 131'072;

// Counts work against a limit; the first count past it fails.
class WorkCounter {
public:
    explicit WorkCounter(std::uint64_t limit) : limit_(limit) {}
    // False once the total passes the limit.
    [[nodiscard]] bool add(std::uint64_t work) {
        total_ = work > limit_ - std::min(total_, limit_) ? limit_ + 1 : total_ + work;
        return total_ <= limit_;
    }
    std::uint64_t total() const { return total_; }

private:
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
};

// The failure of holding `bytes` at once, or none.
[[nodiscard]] DecodeFailure heldTooMuch(std::uint64_t bytes, const char* what);

}  // namespace lumacoil::photo
