#include "photo/frame/framing.hpp"

#include <algorithm>
#include <cmath>

#include "codec/picture.hpp"

namespace lumacoil::photo {

namespace {

constexpr int kWidth = static_cast<int>(kScreenWidth);
constexpr int kHeight = static_cast<int>(kScreenHeight);

// A cover fit of a sliver (1 x 9,000,000) would scale its long side past what an int, or
// libvips, can hold. Only the middle 320 x 200 shows, so beyond this the long side is kept
// shorter: a little less magnified, where nothing but one stretched pixel row shows anyway.
constexpr double kLongestScaledSide = 1'000'000;

int roundedAtLeastOne(double value) {
    return std::max(1, static_cast<int>(std::lround(std::min(value, kLongestScaledSide))));
}

}  // namespace

const char* fitName(Fit fit) {
    switch (fit) {
        case Fit::Contain: return "contain";
        case Fit::Cover: return "cover";
        case Fit::Stretch: return "stretch";
    }
    return "contain";
}

bool Placement::hasBars() const {
    return left > 0 || top > 0 || left + scaledWidth < kWidth || top + scaledHeight < kHeight;
}

Placement placePicture(int width, int height, Fit fit, Aspect aspect) {
    if (fit == Fit::Stretch) return {kWidth, kHeight, 0, 0};
    // The picture's width in screen pixels per unit of its height: a VGA pixel shows narrower
    // than it is tall, so the picture needs more of them across.
    const double widthInScreenPixels = width / (aspect == Aspect::Vga ? kVgaPixelAspect : 1.0);
    const double across = kWidth / widthInScreenPixels;
    const double down = static_cast<double>(kHeight) / height;
    const double scale = fit == Fit::Contain ? std::min(across, down) : std::max(across, down);
    Placement placement;
    placement.scaledWidth = roundedAtLeastOne(widthInScreenPixels * scale);
    placement.scaledHeight = roundedAtLeastOne(height * scale);
    // The sides that fit exactly are set exactly, so rounding never leaves a one-pixel bar.
    if (scale == across) placement.scaledWidth = kWidth;
    if (scale == down) placement.scaledHeight = kHeight;
    placement.left = (kWidth - placement.scaledWidth) / 2;
    placement.top = (kHeight - placement.scaledHeight) / 2;
    return placement;
}

}  // namespace lumacoil::photo
