#include "photo/palette/dac_palette.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <limits>

#include "codec/scan_path.hpp"
#include "photo/palette/quantization.hpp"

namespace lumacoil::photo {

namespace {

int brightness(const DacColour& c) { return 299 * c.red + 587 * c.green + 114 * c.blue; }

int distanceSquared(const DacColour& a, const Rgb& b) {
    const int dr = widenDacValue(a.red) - b.red;
    const int dg = widenDacValue(a.green) - b.green;
    const int db = widenDacValue(a.blue) - b.blue;
    return dr * dr + dg * dg + db * db;
}

Rgb snappedToDac(const Rgb& c) {
    return {widenDacValue(nearestDacLevel(c.red)), widenDacValue(nearestDacLevel(c.green)),
            widenDacValue(nearestDacLevel(c.blue))};
}

// libimagequant optimises its colours for 8 bits a value; rounded to the DAC's 6 bits they
// are no longer the best. A few rounds of moving each colour to the mean of the pixels
// nearest to it, rounded to DAC levels each time, win back what the rounding lost.
constexpr int kDacRefinementRounds = 3;

// Each pixel's nearest colour, the lowest index among equals: the squared distance is a whole
// number below 2^18, so with the index below it the least key is the answer, in one vectorised
// pass over the colours.
[[gnu::always_inline]] inline void assignNearestOn(const Frame& frame, const std::vector<Rgb>& colours,
                                                   std::vector<std::uint8_t>& nearest) {
    const std::size_t count = colours.size();
    std::vector<std::int32_t> red(count), green(count), blue(count);
    for (std::size_t i = 0; i < count; ++i) {
        red[i] = colours[i].red;
        green[i] = colours[i].green;
        blue[i] = colours[i].blue;
    }
    for (std::size_t p = 0; p < frame.pixelCount(); ++p) {
        const std::int32_t r = frame.pixels[p].red, g = frame.pixels[p].green, b = frame.pixels[p].blue;
        std::int32_t least = std::numeric_limits<std::int32_t>::max();
#pragma omp simd reduction(min : least)
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t dr = r - red[i], dg = g - green[i], db = b - blue[i];
            const std::int32_t key = (dr * dr + dg * dg + db * db) << 8 | static_cast<std::int32_t>(i);
            least = key < least ? key : least;
        }
        nearest[p] = static_cast<std::uint8_t>(least & 0xFF);
    }
}

void assignNearestPortably(const Frame& frame, const std::vector<Rgb>& colours, std::vector<std::uint8_t>& nearest) {
    assignNearestOn(frame, colours, nearest);
}
#if LUMACOIL_HAS_AVX2_SCAN
[[LUMACOIL_AVX2_SCAN_TARGET]] void assignNearestWithAvx2(const Frame& frame, const std::vector<Rgb>& colours,
                                                         std::vector<std::uint8_t>& nearest) {
    assignNearestOn(frame, colours, nearest);
}
#endif

void assignNearest(const Frame& frame, const std::vector<Rgb>& colours, std::vector<std::uint8_t>& nearest) {
#if LUMACOIL_HAS_AVX2_SCAN
    if (canRun(ScanPath::Avx2)) return assignNearestWithAvx2(frame, colours, nearest);
#endif
    assignNearestPortably(frame, colours, nearest);
}

std::vector<Rgb> refinedInDacSpace(const Frame& frame, std::vector<Rgb> colours) {
    for (Rgb& c : colours) c = snappedToDac(c);
    std::vector<std::uint8_t> nearest(frame.pixelCount());
    for (int round = 0; round < kDacRefinementRounds; ++round) {
        assignNearest(frame, colours, nearest);
        std::vector<std::array<std::uint64_t, 4>> sums(colours.size(), {0, 0, 0, 0});
        for (std::size_t p = 0; p < frame.pixelCount(); ++p) {
            const Rgb& pixel = frame.pixels[p];
            std::array<std::uint64_t, 4>& sum = sums[nearest[p]];
            sum[0] += pixel.red;
            sum[1] += pixel.green;
            sum[2] += pixel.blue;
            sum[3] += 1;
        }
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::uint64_t n = sums[i][3];
            if (n == 0) continue;
            auto mean = [n](std::uint64_t sum) { return static_cast<std::uint8_t>((sum + n / 2) / n); };
            colours[i] = snappedToDac({mean(sums[i][0]), mean(sums[i][1]), mean(sums[i][2])});
        }
    }
    return colours;
}

}  // namespace

Palette DacPalette::rawPalette() const {
    Palette palette{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette[3 * i] = colours[i].red;
        palette[3 * i + 1] = colours[i].green;
        palette[3 * i + 2] = colours[i].blue;
    }
    return palette;
}

std::uint8_t nearestDacLevel(std::uint8_t value) {
    std::uint8_t best = 0;
    for (std::uint8_t level = 1; level < 64; ++level) {
        if (std::abs(widenDacValue(level) - value) < std::abs(widenDacValue(best) - value)) best = level;
    }
    return best;
}

DacPalette dacPaletteOf(const std::vector<Rgb>& proposed, bool hasBars, const Rgb& background) {
    DacPalette palette;
    for (const Rgb& colour : proposed) {
        const DacColour dac{nearestDacLevel(colour.red), nearestDacLevel(colour.green), nearestDacLevel(colour.blue)};
        if (std::find(palette.colours.begin(), palette.colours.end(), dac) == palette.colours.end()) {
            palette.colours.push_back(dac);
        }
        if (palette.colours.size() == kColourCount) break;
    }
    if (palette.colours.empty()) palette.colours.push_back({});
    auto first = palette.colours.begin();
    auto chosen = hasBars ? std::min_element(first, palette.colours.end(),
                                             [&](const DacColour& a, const DacColour& b) {
                                                 return distanceSquared(a, background) < distanceSquared(b, background);
                                             })
                          : std::min_element(first, palette.colours.end(), [](const DacColour& a, const DacColour& b) {
                                return brightness(a) < brightness(b);
                            });
    std::iter_swap(first, chosen);
    return palette;
}

DacPalette proposePalette(const Frame& frame, int maxColours, bool hasBars, const Rgb& background) {
    // A frame of no pixels has nothing to choose colours for.
    if (frame.pixelCount() == 0) return dacPaletteOf({Rgb{}}, hasBars, background);
    Quantization quantization(frame, maxColours);
    // libimagequant refines its palette while it remaps, so the palette is taken after a
    // remap without dithering; the indices it makes are not used.
    static_cast<void>(quantization.remap(0));
    return dacPaletteOf(refinedInDacSpace(frame, quantization.palette()), hasBars, background);
}

}  // namespace lumacoil::photo
