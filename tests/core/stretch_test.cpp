// The stretch searches that the census and the encoder share, against a pixel-by-pixel search.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/stretch.hpp"

namespace lumacoil {
namespace {

std::size_t stretchEndByPixels(const std::vector<std::uint8_t>& data, std::size_t from) {
    std::size_t at = from + 1;
    while (at < data.size() && data[at] == data[from]) ++at;
    return at;
}

std::size_t lonePixelsEndByPixels(const std::vector<std::uint8_t>& data, std::size_t from) {
    for (std::size_t at = from; at + 1 < data.size(); ++at) {
        if (data[at] == data[at + 1]) return at;
    }
    return data.size();
}

// Buffers of every size up to 80, short and long stretches of values that differ only in the
// top bit or only in the low bits, so that a carry or a mask crossing bytes would show; every
// start in each, so that each end falls at every place in a word and at the buffer's end.
TEST(Stretches, BothSearchesAgreeWithAPixelByPixelSearch) {
    const std::uint8_t values[] = {0x00, 0x80, 0x7F, 0xFF, 0x01, 0xFE};
    std::mt19937 generator(7);
    std::uniform_int_distribution<std::size_t> value(0, std::size(values) - 1);
    std::uniform_int_distribution<std::size_t> length(1, 40);
    std::bernoulli_distribution lone(0.5);
    for (int round = 0; round < 20; ++round) {
        for (std::size_t size = 1; size <= 80; ++size) {
            std::vector<std::uint8_t> data;
            while (data.size() < size) {
                const std::size_t n = lone(generator) ? 1 : length(generator);
                data.insert(data.end(), std::min(n, size - data.size()), values[value(generator)]);
            }
            for (std::size_t from = 0; from < size; ++from) {
                ASSERT_EQ(stretchEnd(data.data(), from, size), stretchEndByPixels(data, from))
                    << "size " << size << " from " << from << " round " << round;
                ASSERT_EQ(lonePixelsEnd(data.data(), from, size), lonePixelsEndByPixels(data, from))
                    << "size " << size << " from " << from << " round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace lumacoil
