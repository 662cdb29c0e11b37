// One quantization of a frame by libimagequant, at the settings a general quantizer uses by
// default (speed 4, sRGB gamma): its palette, and its own remap of the frame to it, plain or
// with its error diffusion. The palette the search starts from (dac_palette) and the quantizer's
// own picture (quantizer_remap) are both made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/picture.hpp"
#include "photo/frame/frame.hpp"

namespace lumacoil::photo {

class Quantization {
public:
    // At most maxColours (clamped to 2 to 256) colours; throws QuantizerFailure when
    // libimagequant cannot choose them. The frame has at least one pixel and outlives this.
    Quantization(const Frame& frame, int maxColours);
    ~Quantization();
    Quantization(const Quantization&) = delete;
    Quantization& operator=(const Quantization&) = delete;

    // libimagequant's remap of the frame, one index a pixel, with error diffusion at `dither`
    // (0 to 1; 0 is the plain nearest colour). libimagequant refines its palette while it
    // remaps, so palette() is read after this.
    [[nodiscard]] std::vector<std::uint8_t> remap(float dither);
    // The palette as the last remap left it, in 8-bit sRGB.
    [[nodiscard]] std::vector<Rgb> palette() const;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace lumacoil::photo
