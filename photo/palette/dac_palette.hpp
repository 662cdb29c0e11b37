// The palette in the VGA DAC's own terms: up to 256 colours of three 6-bit values.
//
// libimagequant proposes the colours in 8-bit sRGB; each value is rounded to the nearest of
// the 64 levels the DAC can show (not truncated), and entries that become the same DAC colour
// are merged, so no two entries look alike. Entry 0 is what the VGA border shows around the
// picture: the background colour when the frame has bars, otherwise the darkest colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "codec/census.hpp"
#include "codec/picture.hpp"
#include "photo/frame/frame.hpp"

namespace lumacoil::photo {

struct DacColour {
    std::uint8_t red = 0;    // 0 to 63
    std::uint8_t green = 0;  // 0 to 63
    std::uint8_t blue = 0;   // 0 to 63
    friend bool operator==(const DacColour&, const DacColour&) = default;
};

struct DacPalette {
    std::vector<DacColour> colours;  // 1 to 256 entries, pairwise different

    // What the screen shows for an entry.
    Rgb shown(std::size_t index) const {
        const DacColour& c = colours[index];
        return {widenDacValue(c.red), widenDacValue(c.green), widenDacValue(c.blue)};
    }
    // The raw image's 768 palette bytes; entries past the last are black.
    [[nodiscard]] Palette rawPalette() const;
};

// The DAC level whose widened value is nearest to an 8-bit value.
[[nodiscard]] std::uint8_t nearestDacLevel(std::uint8_t value);

// Makes a DAC palette from 8-bit colours: rounded, merged, and entry 0 chosen as above
// (`background` when `hasBars`, else the darkest).
[[nodiscard]] DacPalette dacPaletteOf(const std::vector<Rgb>& proposed, bool hasBars, const Rgb& background);

// libimagequant could not propose a palette (no memory, most likely): the picture cannot be
// converted, which is never a one-colour file passed off as a result.
class QuantizerFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// At most maxColours (2 to 256) colours for the frame, proposed by libimagequant; throws
// QuantizerFailure when it cannot.
[[nodiscard]] DacPalette proposePalette(const Frame& frame, int maxColours, bool hasBars, const Rgb& background);

}  // namespace lumacoil::photo
