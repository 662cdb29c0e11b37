#include "core/census.hpp"

#include <algorithm>
#include <cstring>

namespace lumacoil {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

std::uint64_t word(const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Whether two neighbouring bytes of the word are equal: a zero byte among the seven of
// w ^ (w >> 8) that compare byte k with byte k + 1.
bool hasEqualNeighbours(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t x = (w ^ (w >> 8)) | 0xFF00000000000000ULL;
    const std::uint64_t zeroBytes = ~(((x & kLow7) + kLow7) | x | kLow7);
    return zeroBytes != 0;
}

}  // namespace

ColourCensus takeColourCensus(PixelSpan pixels) {
    ColourCensus census;

    // Counting pixel by pixel into the table makes a long stretch of one colour a chain of
    // increments of one counter, each waiting for the last. So the stretch that is going on is
    // counted in a register, eight pixels at a time while whole words are of its colour, and
    // goes to the table when another colour comes. An index is noted as used when its count
    // first leaves 0; since everything before a pixel is counted before it, that is the order
    // of first appearance.
    std::array<std::uint32_t, kColourCount> count{};
    const auto add = [&census, &count](std::uint8_t colour, std::uint32_t n) {
        if (count[colour] == 0) census.usedColours[census.usedCount++] = colour;
        count[colour] += n;
    };

    const std::uint8_t* const data = pixels.data();
    const std::size_t size = pixels.size();
    std::uint8_t stretchColour = data[0];
    std::uint64_t stretchWord = static_cast<std::uint64_t>(stretchColour) * kEveryByte;
    std::uint32_t stretchLength = 0;
    std::size_t i = 0;
    while (i + 8 <= size) {
        while (i + 32 <= size && ((word(data + i) ^ stretchWord) | (word(data + i + 8) ^ stretchWord) |
                                  (word(data + i + 16) ^ stretchWord) | (word(data + i + 24) ^ stretchWord)) == 0) {
            stretchLength += 32;
            i += 32;
        }
        if (i + 8 > size) break;
        if (word(data + i) == stretchWord) {
            stretchLength += 8;
            i += 8;
            continue;
        }
        // A word where the stretch ends. Without two equal neighbours in it (noise) its pixels
        // go to the table one by one; otherwise each either goes on with the stretch or ends it
        // and starts the next.
        const std::uint64_t w = word(data + i);
        if (!hasEqualNeighbours(w)) {
            if (stretchLength > 0) add(stretchColour, stretchLength);
            for (std::size_t k = 0; k < 8; ++k) add(data[i + k], 1);
            i += 8;
            stretchColour = data[i - 1];
            stretchWord = static_cast<std::uint64_t>(stretchColour) * kEveryByte;
            stretchLength = 0;
            continue;
        }
        for (std::size_t end = i + 8; i < end; ++i) {
            if (data[i] == stretchColour) {
                ++stretchLength;
                continue;
            }
            if (stretchLength > 0) add(stretchColour, stretchLength);
            stretchColour = data[i];
            stretchLength = 1;
        }
        stretchWord = static_cast<std::uint64_t>(stretchColour) * kEveryByte;
    }
    for (; i < size; ++i) {
        if (data[i] == stretchColour) {
            ++stretchLength;
            continue;
        }
        if (stretchLength > 0) add(stretchColour, stretchLength);
        stretchColour = data[i];
        stretchLength = 1;
    }
    if (stretchLength > 0) add(stretchColour, stretchLength);

    for (std::size_t index = 0; index < kColourCount; ++index) {
        census.frequency[index] = static_cast<std::uint16_t>(count[index]);
        if (count[index] == 0) {
            census.unusedColours[census.unusedCount++] = static_cast<std::uint8_t>(index);
        }
    }

    // The ranking: the used indices by descending frequency, equal frequencies in ascending
    // index order (a stable sort of them in ascending order), then every unused index in
    // ascending order, which is where frequency 0 puts them. Only the used ones need sorting.
    std::size_t ranked = 0;
    for (std::size_t index = 0; index < kColourCount; ++index) {
        if (count[index] != 0) census.ranking[ranked++] = static_cast<std::uint8_t>(index);
    }
    std::stable_sort(census.ranking.begin(), census.ranking.begin() + static_cast<std::ptrdiff_t>(ranked),
                     [&count](std::uint8_t a, std::uint8_t b) { return count[a] > count[b]; });
    std::copy_n(census.unusedColours.begin(), census.unusedCount,
                census.ranking.begin() + static_cast<std::ptrdiff_t>(ranked));

    census.escapeCount = std::min(census.usedCount, census.unusedCount);
    return census;
}

}  // namespace lumacoil
