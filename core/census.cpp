#include "core/census.hpp"

#include <algorithm>
#include <numeric>

namespace lumacoil {

ColourCensus takeColourCensus(PixelSpan pixels) {
    ColourCensus census;

    // One pass: an index is used from the pixel that first raises its count above 0.
    for (const std::uint8_t pixel : pixels) {
        if (census.frequency[pixel]++ == 0) census.usedColours[census.usedCount++] = pixel;
    }
    for (std::size_t index = 0; index < kColourCount; ++index) {
        if (census.frequency[index] == 0) {
            census.unusedColours[census.unusedCount++] = static_cast<std::uint8_t>(index);
        }
    }

    // A stable sort of the indices in ascending order keeps equal frequencies in ascending
    // index order, so a tie always goes to the lower index and gets the lower escape code.
    std::iota(census.ranking.begin(), census.ranking.end(), std::uint8_t{0});
    std::stable_sort(census.ranking.begin(), census.ranking.end(),
                     [&census](std::uint8_t a, std::uint8_t b) {
                         return census.frequency[a] > census.frequency[b];
                     });

    census.escapeCount = std::min(census.usedCount, census.unusedCount);
    return census;
}

}  // namespace lumacoil
