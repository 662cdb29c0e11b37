// The picture a general-purpose quantizer makes of a frame: libimagequant's palette with
// libimagequant's own remap, plain or with its error diffusion, at the settings such a tool runs
// by default (photo/palette/quantization.hpp), put on the DAC's 6-bit levels as such a
// 256-colour picture is shown on this screen: each value cut to its top 6 bits (what an 8-bit
// palette becomes written to the DAC's registers), or rounded to the nearest level. Entries
// that become one DAC colour are merged; entry 0 is the darkest.
//
// The search offers it beside its own remaps where only the sharpest picture will do, so that
// the best imgcom makes is never less sharp than what that quantizer makes of the same frame.
#pragma once

#include <cstdint>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/palette/dac_palette.hpp"

namespace lumacoil::photo {

enum class DacLevels : std::uint8_t {
    Cut,      // v >> 2: a picture's palette written to the DAC as it is
    Nearest,  // the nearest level, as imgcom's own palettes are
};

struct QuantizerRemap {
    int colours = 256;                  // asked of libimagequant, 2 to 256
    double dither = 0;                  // libimagequant's error diffusion, 0 to 1
    DacLevels levels = DacLevels::Cut;
    friend bool operator==(const QuantizerRemap&, const QuantizerRemap&) = default;
};

struct QuantizedFrame {
    DacPalette palette;
    std::vector<std::uint8_t> indices;  // one per pixel, each below the palette's size
};

// Throws QuantizerFailure when libimagequant cannot quantize or remap the frame.
[[nodiscard]] QuantizedFrame quantizerRemap(const Frame& frame, const QuantizerRemap& method);

}  // namespace lumacoil::photo
