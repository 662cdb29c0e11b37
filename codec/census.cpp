#include "codec/census.hpp"

#include <algorithm>
#include <span>

#include "codec/stretch.hpp"

namespace lumacoil {

namespace {

// The counts of the census pass, and the used colours in order of first appearance.
//
// A stretch of one colour is counted with one addition. Lone pixels (noise, a dither) are
// counted one by one, each of four neighbouring pixels in a table of its own and the tables
// summed at the end: with a single table, a dither of two colours makes every increment wait
// for the one two pixels back, which stored to the same counter.
class Tally {
public:
    explicit Tally(ColourCensus& census) : census_(census) {}

    [[gnu::always_inline]] void addStretch(std::uint8_t colour, std::size_t length) {
        note(colour);
        counts_[0][colour] += static_cast<std::uint32_t>(length);
    }

    [[gnu::always_inline]] void addEach(const std::uint8_t* data, std::size_t from, std::size_t to) {
        std::size_t at = from;
        for (; at + kTables <= to; at += kTables) {
            for (std::size_t k = 0; k < kTables; ++k) {
                note(data[at + k]);
                ++counts_[k][data[at + k]];
            }
        }
        for (; at < to; ++at) {
            note(data[at]);
            ++counts_[0][data[at]];
        }
    }

    std::uint32_t total(std::size_t colour) const {
        std::uint32_t sum = 0;
        for (const auto& table : counts_) sum += table[colour];
        return sum;
    }

private:
    static constexpr std::size_t kTables = 4;

    // Pixels are met in picture order, so the first meeting of a colour is its first appearance.
    [[gnu::always_inline]] void note(std::uint8_t colour) {
        if (seen_[colour]) return;
        seen_[colour] = true;
        census_.usedColours[census_.usedCount++] = colour;
    }

    ColourCensus& census_;
    std::array<std::array<std::uint32_t, kColourCount>, kTables> counts_{};
    std::array<bool, kColourCount> seen_{};
};

// The picture as alternating lone pixels and stretches of two or more. Requires size > 0.
template <class Scan>
[[gnu::always_inline]] inline void countStretches(Tally& tally, const std::uint8_t* data, std::size_t size) {
    BasicStretchEnds<Scan> ends(data, size);
    for (std::size_t at = 0;;) {
        const std::size_t stretchStart = ends.lonePixelsEnd(at);
        tally.addEach(data, at, stretchStart);
        if (stretchStart == size) break;
        at = ends.next();
        tally.addStretch(data[stretchStart], at - stretchStart);
    }
}

// One copy of the counting for each ScanPath.
void countStretchesPortably(Tally& tally, const std::uint8_t* data, std::size_t size) {
    countStretches<PortableScan>(tally, data, size);
}
#if LUMACOIL_HAS_AVX2_SCAN
[[LUMACOIL_AVX2_SCAN_TARGET]] void countStretchesWithAvx2(Tally& tally, const std::uint8_t* data, std::size_t size) {
    countStretches<Avx2Scan>(tally, data, size);
}
#endif

void countStretches(ScanPath path, Tally& tally, const std::uint8_t* data, std::size_t size) {
#if LUMACOIL_HAS_AVX2_SCAN
    if (path == ScanPath::Avx2 && canRun(path)) return countStretchesWithAvx2(tally, data, size);
#else
    static_cast<void>(path);
#endif
    countStretchesPortably(tally, data, size);
}

}  // namespace

void rankByDescendingCount(std::span<std::uint8_t> indices, const std::array<std::uint32_t, kColourCount>& count) {
    std::uint32_t most = 0;
    for (const std::uint8_t index : indices) most = std::max(most, count[index]);
    std::array<std::uint8_t, kColourCount> sorted{};
    // A byte of the count where every count has 0 orders nothing: that pass is left out.
    for (unsigned shift = 0; shift < 32 && (most >> shift) != 0; shift += 8) {
        const auto digit = [&count, shift](std::uint8_t index) {
            return (0xFFFFFFFFu - count[index]) >> shift & 0xFFu;  // descending count: ascending key
        };
        std::array<std::size_t, 257> start{};
        for (const std::uint8_t index : indices) ++start[digit(index) + 1];
        for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (const std::uint8_t index : indices) sorted[start[digit(index)]++] = index;
        std::copy_n(sorted.begin(), indices.size(), indices.begin());
    }
}

ColourCensus takeColourCensus(PixelSpan pixels, ScanPath path) {
    ColourCensus census;
    Tally tally(census);
    if (!pixels.empty()) countStretches(path, tally, pixels.data(), pixels.size());

    std::array<std::uint32_t, kColourCount> count{};
    for (std::size_t index = 0; index < kColourCount; ++index) {
        count[index] = tally.total(index);
        census.frequency[index] = static_cast<std::uint16_t>(count[index]);
        if (count[index] == 0) {
            census.unusedColours[census.unusedCount++] = static_cast<std::uint8_t>(index);
        }
    }

    // The ranking: the used indices by descending frequency, equal frequencies in ascending
    // index order, then every unused index in ascending order, which is where frequency 0
    // puts them. Only the used ones need sorting.
    std::size_t ranked = 0;
    for (std::size_t index = 0; index < kColourCount; ++index) {
        if (count[index] != 0) census.ranking[ranked++] = static_cast<std::uint8_t>(index);
    }
    rankByDescendingCount(std::span(census.ranking.data(), ranked), count);
    std::copy_n(census.unusedColours.begin(), census.unusedCount,
                census.ranking.begin() + static_cast<std::ptrdiff_t>(ranked));

    census.escapeCount = std::min(census.usedCount, census.unusedCount);
    return census;
}

}  // namespace lumacoil
