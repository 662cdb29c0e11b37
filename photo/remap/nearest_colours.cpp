/*
 * Matches each pixel to its closest palette entry by weighted colour error, then works out from
 * how often the entries were chosen which of them may be run-coded. The search is one shared body
 * compiled plainly and, where the build has it, for AVX2, with canRun choosing between the two.
 * Its indices feed the frequency count, so the search comes first.
 */
#include "photo/remap/nearest_colours.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <cstdint>
#include <limits>

#include "codec/census.hpp"
#include "codec/scan_path.hpp"
#include "codec/viewer_format.hpp"
#include "photo/colour/colour_weights.hpp"

namespace lumacoil::photo {

namespace {

// The nearest colour by whole numbers: 9 x the weighted square of an 8-bit difference is a whole
// number below 2^20, so with the colour's index below it, the least key over the palette is the
// nearest colour, the lowest index among equals, in one vectorised pass.
[[gnu::always_inline]] inline NearestColours nearestColoursOn(const Frame& frame, const DacPalette& palette) {
    const std::size_t colours = palette.colours.size();
    // Split by channel so that the inner loop reads consecutive 32-bit values, which suits vector
    // instructions.
    std::vector<std::int32_t> red(colours), green(colours), blue(colours);
    for (std::size_t c = 0; c < colours; ++c) {
        const Rgb shown = palette.shown(c);
        red[c] = shown.red;
        green[c] = shown.green;
        blue[c] = shown.blue;
    }
    const std::size_t count = frame.pixelCount();
    NearestColours nearest{Indices(count), std::vector<float>(count)};
    for (std::size_t p = 0; p < count; ++p) {
        const std::int32_t r = frame.pixels[p].red, g = frame.pixels[p].green, b = frame.pixels[p].blue;
        std::int32_t least = std::numeric_limits<std::int32_t>::max();
#pragma omp simd reduction(min : least)
        for (std::size_t c = 0; c < colours; ++c) {
            const std::int32_t dr = r - red[c], dg = g - green[c], db = b - blue[c];
            // Entries 3 and 7 both at a sum of 50 give 50 x 256 + 3 = 12803 and 12807, so 3 wins;
            // the low byte holds indices up to 255 only.
            const std::int32_t key = weightedSquareSum(dr, dg, db) << 8 | static_cast<std::int32_t>(c);
            least = key < least ? key : least;
        }
        nearest.index[p] = static_cast<std::uint8_t>(least & 0xFF);
        nearest.distance[p] = static_cast<float>(std::sqrt(double(least >> 8) / kColourWeightsTotal));
    }
    return nearest;
}

NearestColours nearestColoursPortably(const Frame& frame, const DacPalette& palette) {
    return nearestColoursOn(frame, palette);
}
#if LUMACOIL_HAS_AVX2_SCAN
// The shared body is force-inlined here so that it is compiled for this function's instruction
// set.
[[LUMACOIL_AVX2_SCAN_TARGET]] NearestColours nearestColoursWithAvx2(const Frame& frame, const DacPalette& palette) {
    return nearestColoursOn(frame, palette);
}
#endif

}  // namespace

NearestColours nearestColours(const Frame& frame, const DacPalette& palette) {
    // With no entries the search would leave its least key at the maximum and hand out index 255,
    // so this case returns early with zero distances.
    if (palette.colours.empty()) return {Indices(frame.pixelCount()), std::vector<float>(frame.pixelCount())};
#if LUMACOIL_HAS_AVX2_SCAN
    if (canRun(ScanPath::Avx2)) return nearestColoursWithAvx2(frame, palette);
#endif
    return nearestColoursPortably(frame, palette);
}

std::vector<bool> runCodedColours(const NearestColours& nearest, std::size_t paletteSize) {
    if (paletteSize <= kMaxEscapeEntries) return std::vector<bool>(paletteSize, true);
    std::array<std::uint32_t, kColourCount> frequency{};
    for (const std::uint8_t index : nearest.index) ++frequency[index];
    // The most frequent first, the lower index among equals, as the census ranks them.
    std::array<std::uint8_t, kColourCount> ranking{};
    std::size_t used = 0;
    for (std::size_t i = 0; i < paletteSize; ++i) {
        if (frequency[i] > 0) ranking[used++] = static_cast<std::uint8_t>(i);
    }
    rankByDescendingCount(std::span(ranking.data(), used), frequency);
    std::vector<bool> runCoded(paletteSize, false);
    // With 150 of 200 entries used, 106 are coded and the 44 rarest are not; with 100 used, all
    // 100 are, and the unused entries stay false.
    const std::size_t coded = std::min(used, kColourCount - used);
    for (std::size_t k = 0; k < coded; ++k) runCoded[ranking[k]] = true;
    return runCoded;
}

}  // namespace lumacoil::photo
