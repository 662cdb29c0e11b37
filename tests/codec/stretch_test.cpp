// The stretch-end scanner that the census and the encoder share, against a pixel-by-pixel search.
#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "codec/stretch.hpp"

namespace lumacoil {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Every stretch end of pixels [from, size), found pixel by pixel.
std::vector<std::size_t> stretchEndsByPixels(const Pixels& data, std::size_t from) {
    std::vector<std::size_t> ends;
    for (std::size_t at = from + 1; at <= data.size(); ++at) {
        if (at == data.size() || data[at] != data[at - 1]) ends.push_back(at - from);
    }
    return ends;
}

template <class Scan = PortableScan>
std::vector<std::size_t> stretchEndsByScanner(const Pixels& data, std::size_t from) {
    std::vector<std::size_t> ends;
    const std::size_t size = data.size() - from;
    BasicStretchEnds<Scan> scanner(data.data() + from, size);
    for (std::size_t end = 0; end != size;) {
        end = scanner.next();
        ends.push_back(end);
    }
    return ends;
}

std::size_t lonePixelsEndByPixels(const Pixels& data, std::size_t from) {
    for (std::size_t at = from; at + 1 < data.size(); ++at) {
        if (data[at] == data[at + 1]) return at;
    }
    return data.size();
}

// The walk of the census and the encoder: lone pixels, then a stretch of two or more, and so
// on; each answer as a position in `data`.
std::vector<std::size_t> walkByPixels(const Pixels& data, std::size_t from) {
    std::vector<std::size_t> answers;
    for (std::size_t at = from;;) {
        const std::size_t stretchStart = lonePixelsEndByPixels(data, at);
        answers.push_back(stretchStart);
        if (stretchStart == data.size()) return answers;
        at = stretchStart + 1;
        while (at < data.size() && data[at] == data[stretchStart]) ++at;
        answers.push_back(at);
    }
}

template <class Scan = PortableScan>
std::vector<std::size_t> walkByScanner(const Pixels& data, std::size_t from) {
    std::vector<std::size_t> answers;
    const std::size_t size = data.size() - from;
    BasicStretchEnds<Scan> scanner(data.data() + from, size);
    for (std::size_t at = 0;;) {
        const std::size_t stretchStart = scanner.lonePixelsEnd(at);
        answers.push_back(from + stretchStart);
        if (stretchStart == size) return answers;
        at = scanner.next();
        answers.push_back(from + at);
    }
}

// The neighbour comparison of kBlockReach pixels from `at`, pixel by pixel.
std::uint64_t differingNeighboursByPixels(const std::uint8_t* at) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < stretch_detail::kBlock; ++i) {
        if (at[i] != at[i + 1]) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

// Short and long stretches, and lone pixels, of values that differ only in the top bit or only
// in the low bits, so that a carry or a mask crossing bytes would show.
Pixels stretchyPixels(std::mt19937& generator, std::size_t size) {
    static constexpr std::uint8_t kValues[] = {0x00, 0x80, 0x7F, 0xFF, 0x01, 0xFE};
    std::uniform_int_distribution<std::size_t> value(0, std::size(kValues) - 1);
    std::uniform_int_distribution<std::size_t> length(1, 70);
    std::bernoulli_distribution lone(0.5);
    Pixels data;
    while (data.size() < size) {
        const std::size_t n = lone(generator) ? 1 : length(generator);
        data.insert(data.end(), std::min(n, size - data.size()), kValues[value(generator)]);
    }
    return data;
}

// The scanner's tests run for each way of making the masks that this processor can run.
template <class Scan>
class Stretches : public ::testing::Test {
protected:
    void SetUp() override {
        if (!canRun(pathOf())) GTEST_SKIP() << "this processor cannot run the path";
    }
    static ScanPath pathOf() { return std::is_same_v<Scan, PortableScan> ? ScanPath::Portable : ScanPath::Avx2; }
};
#if LUMACOIL_HAS_AVX2_SCAN
using Scans = ::testing::Types<PortableScan, Avx2Scan>;
#else
using Scans = ::testing::Types<PortableScan>;
#endif
TYPED_TEST_SUITE(Stretches, Scans);

// Buffers of every size up to 130 (two whole blocks and a part), scanned from every start, so
// that each end falls at every place in a block, in the last block and at the buffer's end.
TYPED_TEST(Stretches, TheScannerAgreesWithAPixelByPixelSearch) {
    std::mt19937 generator(7);
    for (int round = 0; round < 20; ++round) {
        for (std::size_t size = 1; size <= 130; ++size) {
            const Pixels data = stretchyPixels(generator, size);
            for (std::size_t from = 0; from < size; ++from) {
                ASSERT_EQ(stretchEndsByScanner<TypeParam>(data, from), stretchEndsByPixels(data, from))
                    << "size " << size << " from " << from << " round " << round;
                ASSERT_EQ(walkByScanner<TypeParam>(data, from), walkByPixels(data, from))
                    << "size " << size << " from " << from << " round " << round;
            }
        }
    }
}

TYPED_TEST(Stretches, AScannerOfOneColourFindsOneEnd) {
    for (const std::size_t size : {1u, 64u, 65u, 129u, 64000u}) {
        const Pixels data(size, 0x80);
        ASSERT_EQ(stretchEndsByScanner<TypeParam>(data, 0), std::vector<std::size_t>{size}) << "size " << size;
    }
}

// Noise and dithers: lone pixels over whole blocks and across their edges.
TYPED_TEST(Stretches, TheScannerTakesLonePixelsAcrossBlocks) {
    for (const std::size_t size : {1u, 2u, 63u, 64u, 65u, 66u, 128u, 129u, 130u, 1000u}) {
        Pixels data(size);
        for (std::size_t i = 0; i < size; ++i) data[i] = i % 2 == 0 ? 0x7F : 0xFF;
        for (const std::size_t pair : {0u, 62u, 63u, 64u, 127u, 128u}) {
            Pixels paired = data;
            if (pair + 1 < size) paired[pair + 1] = paired[pair];
            for (const std::size_t from : {0u, 1u, 63u, 64u}) {
                if (from >= size) continue;
                ASSERT_EQ(walkByScanner<TypeParam>(paired, from), walkByPixels(paired, from))
                    << "size " << size << " pair " << pair << " from " << from;
                ASSERT_EQ(stretchEndsByScanner<TypeParam>(paired, from), stretchEndsByPixels(paired, from))
                    << "size " << size << " pair " << pair << " from " << from;
            }
        }
    }
}

// Each way of making a block's mask, on its own, at every start in the buffer.
TEST(StretchMasks, EveryBlockMaskAgreesWithAPixelByPixelComparison) {
    std::mt19937 generator(11);
    for (int round = 0; round < 200; ++round) {
        const Pixels data = stretchyPixels(generator, 3 * stretch_detail::kBlockReach);
        for (std::size_t from = 0; from + stretch_detail::kBlockReach <= data.size(); ++from) {
            const std::uint64_t expected = differingNeighboursByPixels(data.data() + from);
            ASSERT_EQ(stretch_detail::differingNeighboursByWords(data.data() + from), expected)
                << "from " << from << " round " << round;
#if defined(__SSE2__)
            ASSERT_EQ(stretch_detail::differingNeighboursBySse2(data.data() + from), expected)
                << "from " << from << " round " << round;
#endif
#if LUMACOIL_HAS_AVX2_SCAN
            if (canRun(ScanPath::Avx2)) {
                ASSERT_EQ(stretch_detail::differingNeighboursByAvx2(data.data() + from), expected)
                    << "from " << from << " round " << round;
            }
#endif
        }
    }
}

}  // namespace
}  // namespace lumacoil
