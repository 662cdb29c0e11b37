#include "codec/encoder.hpp"

#include <algorithm>
#include <cstring>

#include "codec/stretch.hpp"
#include "codec/viewer_format.hpp"

namespace lumacoil {

void ByteSink::flush() {
    if (used_ == 0) return;
    drain(std::span<const std::uint8_t>(buffer_.data(), used_));
    used_ = 0;
}

void ByteSink::putBlock(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (used_ == buffer_.size()) flush();
        const std::size_t taken = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), taken);
        used_ += taken;
        bytes = bytes.subspan(taken);
    }
}

void MemorySink::drain(std::span<const std::uint8_t> block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
}

namespace {

// The stream is defined by a cycle over the pixels, one item per cycle, with positions p
// counted from 1 to L:
//  1. x = pixel p.
//  2. An open run that x does not continue is written (its colour is pixel p - 1).
//  3. x without an escape code is a literal.
//  4. With p + 2 < L, pixel p + 1 = x and count < 252:
//     pixel p + 2 = x as well: the run takes three pixels and stays open;
//     otherwise the run takes the pair and is written, and the pixel after the pair goes out
//     as a literal whatever its colour.
//  5. Otherwise the run, if any, takes x and is written; without one, x is a literal.
// So a triple that would end at the last pixel is never looked at, and a run still open at
// one of the last three positions ends there.
//
// Going cycle by cycle costs a few branches per three pixels, so the encoder here gives the
// same bytes a stretch of one colour at a time (positions from 0 below). Within a stretch the
// cycle depends only on where it is, how much of the stretch is left and how near the end of
// the picture it is, so each stretch's items follow by arithmetic:
//  - a lone pixel, and every pixel of a colour without a code, is a literal;
//  - a stretch of a coded colour, the cycle starting afresh at its first pixel, gives a run of
//    253 for every whole 253 pixels, then a run of as many triples as the rest of the stretch
//    and the picture's end allow, closed by what remains (codedStretch).
//
// The class is a template over the stretch scanner's way of making masks, and what it does per
// stretch is inlined, so that each ScanPath's copy runs entirely on its own target.
template <class Scan>
class StretchEncoder {
public:
    StretchEncoder(std::span<const std::uint8_t> pixels, const EscapeTable& table, ByteSink& sink)
        : data_(pixels.data()), size_(pixels.size()), table_(table), sink_(sink) {}

    [[gnu::always_inline]] void encode() {
        if (size_ != 0) encodeStretches();
        sink_.flush();
    }

private:
    // Literals wait in [literalsFrom, at) until a run is written, so that they go out in blocks.
    // The scan goes from stretch to stretch whatever is written; only literalsFrom follows the
    // items, so the search for the next stretch never waits for the arithmetic of this one.
    [[gnu::always_inline]] void encodeStretches() {
        BasicStretchEnds<Scan> ends(data_, size_);
        std::size_t literalsFrom = 0;  // also where the cycle starts afresh, when it is not `at`
        std::size_t at = 0;
        for (;;) {
            at = ends.lonePixelsEnd(at);  // lone pixels are literals
            if (at == size_) break;
            const std::size_t end = ends.next();  // a stretch of two or more
            if (table_.hasEscapeCode(data_[at])) {
                // Past `at` when the run before closed with a pair: the literal after the pair
                // was this stretch's first pixel.
                const bool carried = literalsFrom > at;
                literals(literalsFrom, at);
                literalsFrom = codedStretch(at, end, carried);
            }
            at = end;
        }
        literals(literalsFrom, size_);
    }

    [[gnu::always_inline]] void literals(std::size_t from, std::size_t to) {
        if (from < to) sink_.putBlock({data_ + from, to - from});
    }

    [[gnu::always_inline]] void run(std::uint8_t code, std::size_t count) {
        sink_.put(code);
        sink_.put(static_cast<std::uint8_t>(count));
    }

    // The stretch [start, end) of a coded colour, less its first pixel when `carried`, with no
    // run open. Returns where the cycle next starts afresh: `end`, or end + 1 when the pixel at
    // `end` went out as the literal after a pair.
    [[gnu::always_inline]] std::size_t codedStretch(std::size_t start, std::size_t end, bool carried) {
        const std::size_t length = end - start - (carried ? 1 : 0);
        if (length >= kShortestRun && length < kLongestRun && end + 1 < size_)
            return oneRun(start, end, carried);
        return runs(start + (carried ? 1 : 0), end);
    }

    // The common case: a rest of 2 to 252 pixels with at least two pixels of the picture after
    // it. The triples never meet the picture's end and a pair always fits, so the rest is one run
    // of all its pixels; when its length leaves a pair after the triples, the pixel at `end`
    // follows as a literal.
    //
    // Stretch lengths follow no pattern a branch predictor could learn, so this works the items
    // out without a branch. Whether the run closes with a pair is found for the whole stretch and
    // for the stretch less one pixel before `carried` is looked at: the one answer that waits for
    // the stretch before is then a choice between the two.
    [[gnu::always_inline]] std::size_t oneRun(std::size_t start, std::size_t end, bool carried) {
        const std::size_t whole = end - start;
        const bool pairIfWhole = whole % 3 == 2;
        const bool pairIfCarried = whole % 3 == 0;  // (whole - 1) % 3 == 2
        const bool closedByPair = carried ? pairIfCarried : pairIfWhole;
        const auto count = static_cast<std::uint8_t>(whole - (carried ? 1 : 0));
        const std::uint8_t code = table_.escapeCodeOf(data_[start]);
        sink_.putFirst(code, count, data_[end], 2 + std::size_t{closedByPair});
        return end + std::size_t{closedByPair};
    }

    // Pixels [from, end) of one coded colour, with no run open at `from`, in any case.
    std::size_t runs(std::size_t from, std::size_t end) {
        const std::uint8_t code = table_.escapeCodeOf(data_[from]);
        // 84 triples and one more pixel. With 253 pixels of the stretch left, every triple
        // has the two pixels after it that it needs.
        for (; end - from >= kLongestRun; from += kLongestRun) run(code, kLongestRun);
        if (from == end) return end;

        // Triples while three pixels of the stretch are left and each has two more pixels of
        // the picture after it: one starting at q needs q + 3 < L. At most 84 of them (252).
        const std::size_t triples = std::min((end - from) / 3, (size_ - from - 1) / 3);
        const std::size_t count = 3 * triples;
        from += count;
        const std::size_t left = end - from;  // 0 to 2, or up to 3 at the picture's end
        const bool pairFits = from + 3 < size_;

        // The next colour closes the run (it has at least one triple).
        if (left == 0) {
            run(code, count);
            return end;
        }
        // A pair ends the run (a run of 2 when there was none); the pixel after it goes out as
        // a literal, whatever its colour.
        if (left == 2 && pairFits) {
            run(code, count + 2);
            sink_.put(data_[end]);
            return end + 1;
        }
        // One pixel left, or the last three of the picture: the first joins the run if there
        // is one, and the rest are literals.
        if (count > 0) {
            run(code, count + 1);
            ++from;
        }
        literals(from, end);
        return end;
    }

    const std::uint8_t* data_;
    std::size_t size_;  // L
    const EscapeTable& table_;
    ByteSink& sink_;
};

// One copy of the encoder for each ScanPath.
void encodePortably(std::span<const std::uint8_t> pixels, const EscapeTable& table, ByteSink& sink) {
    StretchEncoder<PortableScan>(pixels, table, sink).encode();
}
#if LUMACOIL_HAS_AVX2_SCAN
[[LUMACOIL_AVX2_SCAN_TARGET]] void encodeWithAvx2(std::span<const std::uint8_t> pixels, const EscapeTable& table,
                                                  ByteSink& sink) {
    StretchEncoder<Avx2Scan>(pixels, table, sink).encode();
}
#endif

}  // namespace

void encodePixels(std::span<const std::uint8_t> pixels, const EscapeTable& table, ByteSink& sink, ScanPath path) {
#if LUMACOIL_HAS_AVX2_SCAN
    if (path == ScanPath::Avx2 && canRun(path)) return encodeWithAvx2(pixels, table, sink);
#else
    static_cast<void>(path);
#endif
    encodePortably(pixels, table, sink);
}

}  // namespace lumacoil
