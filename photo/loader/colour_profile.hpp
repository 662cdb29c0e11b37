// Decoded samples into 8-bit sRGB with alpha, through the picture's ICC profile (lcms2) when
// it has one that fits its samples; a picture without one is taken to be sRGB already (a
// transform from an assumed profile would shift its colours), and CMYK without one is mixed
// by the usual formula.
#pragma once

#include <memory>
#include <vector>

#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

class ColourConverter {
public:
    explicit ColourConverter(const PictureInfo& info);
    ~ColourConverter();
    ColourConverter(const ColourConverter&) = delete;
    ColourConverter& operator=(const ColourConverter&) = delete;

    // `width` pixels of the decoder's four samples into sRGB and alpha, in place.
    void toSrgb(std::uint8_t* samples, int width);

private:
    SampleLayout layout_;
    void* transform_ = nullptr;  // lcms2's, or none
    std::vector<std::uint8_t> converted_;
};

}  // namespace lumacoil::photo
