/*
 * Converts rows of decoded samples in place to sRGB with alpha. The constructor chooses the way
 * once for the whole picture: an lcms2 transform when the profile's colour space matches the
 * sample layout, otherwise none. toSrgb then runs the transform on each row, or without one leaves
 * RGBA as it is and mixes CMYK by arithmetic. The transform belongs to the converter and is
 * deleted with it.
 */
#include "photo/loader/colour_profile.hpp"

#include <lcms2.h>

#include <algorithm>

namespace lumacoil::photo {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// The transform from the profile to sRGB, or none when the profile does not describe samples
// laid out so (a grey profile on a picture decoded to RGB, a damaged one).
cmsHTRANSFORM transformFor(const PictureInfo& info) {
    if (info.iccProfile.empty()) return nullptr;
    // A null handler puts back lcms2's default, which reports nothing, so a damaged profile shows
    // only as a null result.
    cmsSetLogErrorHandler(nullptr);
    const Profile source(cmsOpenProfileFromMem(info.iccProfile.data(), static_cast<cmsUInt32Number>(info.iccProfile.size())));
    if (!source) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    cmsUInt32Number format = 0;
    cmsUInt32Number flags = 0;
    if (info.layout == SampleLayout::Rgba && space == cmsSigRgbData) {
        format = TYPE_RGBA_8;
        // Without this flag lcms2 leaves the fourth output byte unwritten, and the picture's alpha
        // would be lost.
        flags = cmsFLAGS_COPY_ALPHA;
    } else if (info.layout == SampleLayout::Cmyk && space == cmsSigCmykData) {
        format = TYPE_CMYK_8;
    } else if (info.layout == SampleLayout::InvertedCmyk && space == cmsSigCmykData) {
        format = TYPE_CMYK_8_REV;
    } else {
        return nullptr;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    // Both profiles are closed on return; an lcms2 transform does not need them once it is made. A
    // null from here leads to the same fallback as having no profile.
    return cmsCreateTransform(source.get(), format, srgb.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, flags);
}

// Light left by an ink and black together: colour 55 and black 128 give 200 * 127 / 255 = 99.
std::uint8_t inked(int colour, int black) { return static_cast<std::uint8_t>((255 - colour) * (255 - black) / 255); }

}  // namespace

ColourConverter::ColourConverter(const PictureInfo& info) : layout_(info.layout), transform_(transformFor(info)) {}

ColourConverter::~ColourConverter() {
    if (transform_ != nullptr) cmsDeleteTransform(transform_);
}

void ColourConverter::toSrgb(std::uint8_t* samples, int width) {
    const auto count = static_cast<std::size_t>(width);
    if (transform_ != nullptr) {
        converted_.assign(4 * count, 255);
        cmsDoTransform(transform_, samples, converted_.data(), static_cast<cmsUInt32Number>(width));
        if (layout_ != SampleLayout::Rgba) {
            // The fourth sample was black ink, not alpha, so the pixel is made opaque.
            for (std::size_t x = 0; x < count; ++x) converted_[4 * x + 3] = 255;
        }
        std::copy(converted_.begin(), converted_.end(), samples);
        return;
    }
    if (layout_ == SampleLayout::Rgba) return;
    for (std::size_t x = 0; x < count; ++x) {
        std::uint8_t* p = samples + 4 * x;
        const int invert = layout_ == SampleLayout::InvertedCmyk ? 255 : 0;
        // Inverted samples become 255 - p and plain ones stay p. All four are read before the
        // first is overwritten.
        const int c = std::abs(invert - p[0]), m = std::abs(invert - p[1]), y = std::abs(invert - p[2]), k = std::abs(invert - p[3]);
        p[0] = inked(c, k);
        p[1] = inked(m, k);
        p[2] = inked(y, k);
        p[3] = 255;
    }
}

}  // namespace lumacoil::photo
