// Stretches of pixels, found 64 at a time: the census counts a picture stretch by stretch and
// the encoder codes it so, and both spend most of their time finding where one ends.
//
// A stretch is a maximal sequence of neighbouring pixels of one colour (rows joined, as in the
// raw image). A lone pixel is a stretch of one: its right neighbour has another colour.
//
// Looking for each stretch's end on its own costs a branch that cannot be predicted at every
// end, and the search for the next end waits for that one. Instead, every end within a block of
// 64 pixels is found at once, as a bit mask (bit i: pixel i is the last of its stretch), and the
// ends are taken from the mask's set bits in order. The hard branch then comes once per block.
//
// The masks are made with SSE2 where it is available (it is on every x86-64) and from 64-bit
// words otherwise: PortableScan. On a processor with AVX2, AVX2Scan makes them with two wide
// comparisons, and the code that takes the ends, compiled for that processor, takes each with
// one TZCNT or BLSR (codec/scan_path.hpp chooses). None reads past the picture's end.
//
// The scanner is a template over the way the masks are made, so that each of the census's and
// the encoder's copies (one per ScanPath) has its own, and all of it is inlined into them: a
// part left out of line would run on the baseline target in both.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/scan_path.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if LUMACOIL_HAS_AVX2_SCAN
#include <immintrin.h>
#endif

namespace lumacoil {

namespace stretch_detail {

inline constexpr std::size_t kBlock = 64;
// A block's mask compares each of its pixels with the next, so it reads one pixel more.
inline constexpr std::size_t kBlockReach = kBlock + 1;

inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

inline std::uint64_t word(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The top bit of every byte of w that is not zero (exact for each byte: no carry crosses bytes).
inline std::uint64_t nonZeroBytes(std::uint64_t w) { return (((w & kLow7) + kLow7) | w) & ~kLow7; }

// The top bits of a word's bytes (as nonZeroBytes leaves them), gathered into 8 bits, bit k for
// the byte k in memory order. One multiplication moves each top bit to its place in the top
// byte; the partial products never overlap, so nothing carries.
inline std::uint64_t gatherTopBits(std::uint64_t topBits) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    // Memory byte k has its top bit at 8k + 7 (little endian) or at 63 - 8k (big endian).
    constexpr std::uint64_t kGather = std::endian::native == std::endian::little
                                          ? 0x0102040810204080ULL   // bit 8k moves to 56 + k
                                          : 0x8040201008040201ULL;  // bit 56 - 8k moves to 56 + k
    return ((topBits >> 7) * kGather) >> 56;
}

// The block's mask from 64-bit words: for each 8 pixels, which differ from their right neighbour.
// Reads kBlockReach bytes from `at`.
inline std::uint64_t differingNeighboursByWords(const std::uint8_t* at) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; k += 8) {
        const std::uint64_t differing = nonZeroBytes(word(at + k) ^ word(at + k + 1));
        mask |= gatherTopBits(differing) << k;
    }
    return mask;
}

#if defined(__SSE2__)
// Bit i set when at[i] equals at[i + 1], for 16 pixels: one comparison, and movemask gathers it.
inline std::uint64_t equalNeighboursBySse2(const std::uint8_t* at) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i neighbours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, neighbours)));
}

// The block's mask with SSE2, written out as four comparisons: a loop here would cost as much
// as they do. Reads kBlockReach bytes from `at`.
inline std::uint64_t differingNeighboursBySse2(const std::uint8_t* at) {
    return ~(equalNeighboursBySse2(at) | equalNeighboursBySse2(at + 16) << 16 |
             equalNeighboursBySse2(at + 32) << 32 | equalNeighboursBySse2(at + 48) << 48);
}
#endif

#if LUMACOIL_HAS_AVX2_SCAN
// The block's mask with AVX2: 32 pixels to a comparison. Reads kBlockReach bytes from `at`.
// (No lambdas here: they would not inherit the target.)
[[LUMACOIL_AVX2_SCAN_TARGET]] inline std::uint32_t equalNeighboursByAvx2(const std::uint8_t* at) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i neighbours = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pixels, neighbours)));
}

[[LUMACOIL_AVX2_SCAN_TARGET]] inline std::uint64_t differingNeighboursByAvx2(const std::uint8_t* at) {
    return ~(std::uint64_t{equalNeighboursByAvx2(at)} | std::uint64_t{equalNeighboursByAvx2(at + 32)} << 32);
}
#endif

// Bit i set when pixel at[i] differs from at[i + 1]. Reads kBlockReach bytes from `at`.
inline std::uint64_t differingNeighbours(const std::uint8_t* at) {
#if defined(__SSE2__)
    return differingNeighboursBySse2(at);
#else
    return differingNeighboursByWords(at);
#endif
}

}  // namespace stretch_detail

// The ways of making a block's mask, one for each ScanPath.
struct PortableScan {
    static std::uint64_t differingNeighbours(const std::uint8_t* at) {
        return stretch_detail::differingNeighbours(at);
    }
};
#if LUMACOIL_HAS_AVX2_SCAN
struct Avx2Scan {
    [[LUMACOIL_AVX2_SCAN_TARGET]] static std::uint64_t differingNeighbours(const std::uint8_t* at) {
        return stretch_detail::differingNeighboursByAvx2(at);
    }
};
#endif

namespace stretch_detail {

// The mask of the block at `from`: bit i set when pixel from + i is the last of its stretch. The
// picture's last pixel ends a stretch; no bit is set past it. Requires from < size.
template <class Scan>
[[gnu::always_inline]] inline std::uint64_t stretchEndMask(const std::uint8_t* data, std::size_t from,
                                                           std::size_t size) {
    if (size - from >= kBlockReach) return Scan::differingNeighbours(data + from);
    // The picture's last block, once per picture: pixel by pixel, so nothing past it is read.
    std::uint64_t mask = 0;
    const std::size_t last = size - 1 - from;  // below kBlock here
    for (std::size_t i = 0; i < last; ++i) {
        if (data[from + i] != data[from + i + 1]) mask |= std::uint64_t{1} << i;
    }
    return mask | std::uint64_t{1} << last;
}

}  // namespace stretch_detail

// The ends of a picture's stretches, from its first pixel on, one after the other: the first
// position after each stretch (the next one's start, or `size` for the last).
template <class Scan>
class BasicStretchEnds {
public:
    // Requires size > 0.
    [[gnu::always_inline]] BasicStretchEnds(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(size), mask_(stretch_detail::stretchEndMask<Scan>(data, 0, size)) {}

    // The end of the next stretch: the first end after the last one taken. Requires that `size`
    // has not been taken yet.
    [[gnu::always_inline]] std::size_t next() {
        // Taken once per block with an end in it: the one branch here that the picture steers.
        while (mask_ == 0) nextBlock();
        const auto last = static_cast<std::size_t>(std::countr_zero(mask_));
        mask_ &= mask_ - 1;  // that end is taken
        return blockStart_ + last + 1;
    }

    // The end of the lone pixels from `at` on: the first position p at or after `at` whose pixel
    // equals pixel p + 1, or `size` when there is none. The ends up to p are taken, so next()
    // then gives the end of the stretch that starts at p. Requires that `at` is the last end
    // taken, or 0 before the first.
    //
    // A lone pixel can be counted or written on its own, and noise is all lone pixels: this
    // takes a block's worth of them at once rather than one by one. Where there are none, the
    // ends not yet taken stay as they are, so next() need not wait for this.
    [[gnu::always_inline]] std::size_t lonePixelsEnd(std::size_t at) {
        for (;;) {
            if (at == size_) return at;
            if (at == blockEnd()) nextBlock();
            const std::size_t offset = at - blockStart_;
            // Each pixel from `at` that ends a stretch, itself having started one, is lone.
            const auto lone = static_cast<std::size_t>(std::countr_one(mask_ >> offset));
            if (lone == 0) return at;
            mask_ &= mask_ + (mask_ & (~mask_ + 1));  // takes them: the lowest run of set bits
            at += lone;
            if (at < blockEnd()) return at;
        }
    }

private:
    std::size_t blockEnd() const { return blockStart_ + stretch_detail::kBlock; }

    [[gnu::always_inline]] void nextBlock() {
        blockStart_ += stretch_detail::kBlock;
        mask_ = stretch_detail::stretchEndMask<Scan>(data_, blockStart_, size_);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t blockStart_ = 0;
    std::uint64_t mask_;  // the block's ends not yet taken
};

using StretchEnds = BasicStretchEnds<PortableScan>;

}  // namespace lumacoil
