/*
 * Receives a decoder's rows and builds the frame shown on the screen. header judges the size and
 * settles the placement, begin prepares for the size the decoder will deliver, row converts each
 * row to sRGB, and finish assembles the frame. Rows go down one of two paths, chosen in header:
 * inMemory_ set means the picture is kept whole and scaled at the end, otherwise each row goes
 * straight into a resampler. Scaling on that second path happens in the stored orientation, and
 * the result is turned upright afterwards.
 */
#include "photo/loader/frame_reader.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "photo/loader/orientation.hpp"

namespace lumacoil::photo {

namespace {

// The reason a picture of this size is refused, or none.
DecodeFailure tooLarge(std::int64_t width, std::int64_t height, std::uint64_t pixelLimit) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > pixelLimit) {
        return {LoadFailure::TooManyPixels, size + " is more than " + std::to_string(pixelLimit)};
    }
    if (width > kLongestSide || height > kLongestSide) {
        return {LoadFailure::TooManyPixels, size + " has a side longer than " + std::to_string(kLongestSide)};
    }
    // A side of 0 makes the product above 0, which passes both limits, so it has to be caught
    // here.
    if (width < 1 || height < 1) return {LoadFailure::Damaged, size + " has no pixels"};
    return {};
}

// Lanczos scaling can overshoot below 0 and above 255, so the value is clamped before the cast.
std::uint8_t clampedByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Premultiplied RGBA floats (0 to 255) from 8-bit RGBA.
void premultiply(const std::uint8_t* samples, std::size_t pixels, bool already, float* out) {
    for (std::size_t x = 0; x < pixels; ++x) {
        const float alpha = samples[4 * x + 3];
        const float factor = already ? 1.0F : alpha / 255.0F;
        // Red 200 at alpha 128 becomes about 100.4. Weighting by alpha keeps the hidden colour of
        // clear pixels from bleeding into their neighbours when they are averaged.
        for (std::size_t c = 0; c < 3; ++c) out[4 * x + c] = samples[4 * x + c] * factor;
        out[4 * x + 3] = alpha;
    }
}

// Black or white, whichever differs more in lightness from the picture's outline: its opaque
// pixels (alpha of half or more) beside a transparent one, at the size it is shown.
Rgb backgroundAgainstOutline(const std::vector<float>& rgba, int width, int height) {
    const auto alphaAt = [&](int x, int y) {
        return rgba[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) + 3];
    };
    const auto opaque = [&](int x, int y) { return clampedByte(alphaAt(x, y)) >= 128; };
    double lightness = 0;
    std::size_t outline = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!opaque(x, y)) continue;
            // The picture's own edge does not count as transparent, so a fully opaque picture has
            // no outline and gets black.
            const bool bordersClear = (x > 0 && !opaque(x - 1, y)) || (x + 1 < width && !opaque(x + 1, y)) ||
                                      (y > 0 && !opaque(x, y - 1)) || (y + 1 < height && !opaque(x, y + 1));
            if (!bordersClear) continue;
            const float* p = rgba.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
            // Undoes the premultiplying to get the pixel's own colour: 50 at alpha 200 is 63.75,
            // rounded to 64.
            const float scale = 255.0F / std::max(p[3], 1.0F);
            const auto colour = [&](int c) { return double(clampedByte(p[c] * scale)); };
            // The weights add up to 1, so lightness runs from 0 to 255 and 127.5 below is its
            // middle.
            lightness += 0.2126 * colour(0) + 0.7152 * colour(1) + 0.0722 * colour(2);
            ++outline;
        }
    }
    const bool darkOutline = outline > 0 && lightness / static_cast<double>(outline) < 127.5;
    return darkOutline ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

// Premultiplied RGBA on the background: what shows through is the background's share.
RgbPicture flattened(const std::vector<float>& rgba, int width, int height, const Rgb& background) {
    RgbPicture picture{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const float* p = rgba.data() + 4 * i;
        // Alpha may have overshot in scaling, hence the clamp. At alpha 128 about 0.498 of the
        // background shows: a premultiplied 100 on white becomes 100 + 127 = 227.
        const float clear = 1.0F - std::clamp(p[3], 0.0F, 255.0F) / 255.0F;
        picture.pixels[i] = {clampedByte(p[0] + clear * background.red), clampedByte(p[1] + clear * background.green),
                             clampedByte(p[2] + clear * background.blue)};
    }
    return picture;
}

// The picture put on the 320 x 200 screen: bars of the background around it, or cut to fit.
Frame placedOnScreen(const RgbPicture& picture, const Placement& placement, const Rgb& background) {
    Frame frame;
    std::fill(frame.pixels.begin(), frame.pixels.end(), background);
    for (std::size_t y = 0; y < frame.height; ++y) {
        // Signed arithmetic, since top and left are negative when the picture is cut: with a left
        // of -40, screen column 0 shows picture column 40, and with a left of 40 the first 40
        // columns stay background.
        const long long py = static_cast<long long>(y) - placement.top;
        if (py < 0 || py >= picture.height) continue;
        for (std::size_t x = 0; x < frame.width; ++x) {
            const long long px = static_cast<long long>(x) - placement.left;
            if (px < 0 || px >= picture.width) continue;
            frame.pixels[y * frame.width + x] =
                picture.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(px)];
        }
    }
    return frame;
}

}  // namespace

LoadedFrame failedFrame(DecodeFailure failure) {
    LoadedFrame loaded;
    loaded.failure = failure.failure;
    loaded.reason = std::move(failure.reason);
    return loaded;
}

// The size is judged before anything is kept or allocated. The later calls depend on what is set
// here: info_, placement_, inMemory_ and colours_.
DecodeFailure FrameReader::header(const PictureInfo& info) {
    if (DecodeFailure refusal = tooLarge(info.width, info.height, settings_.pixelLimit); refusal.failed()) return refusal;
    info_ = info;
    const bool swapped = swapsSides(info.orientation);
    // The placement is worked out for the picture as it is shown, so the sides are exchanged first
    // when the orientation turns it.
    const int width = swapped ? info.height : info.width;
    const int height = swapped ? info.width : info.height;
    placement_ = placePicture(width, height, settings_.fit, settings_.aspect);
    const bool enlarged = placement_.scaledWidth > width || placement_.scaledHeight > height;
    if (enlarged || settings_.filter == ScaleFilter::Nearest) {
        inMemory_ = inMemoryScaling(width, height, settings_.fit, settings_.aspect, settings_.filter, placement_);
    }
    colours_ = std::make_unique<ColourConverter>(info);
    return {};
}

// The placement's size seen from the stored side, for scaling before the turn: a picture stored
// 4000 x 3000 and shown upright at 150 x 200 is scaled to 200 x 150.
int FrameReader::storedTargetWidth() const {
    return swapsSides(info_.orientation) ? placement_.scaledHeight : placement_.scaledWidth;
}

int FrameReader::storedTargetHeight() const {
    return swapsSides(info_.orientation) ? placement_.scaledWidth : placement_.scaledHeight;
}

// The part of the scaled picture that falls on the screen, in the scaled picture's own
// coordinates. At 400 wide with a left of -40 it runs from 40 to 360; at 240 wide with a left of
// 40 it is all 240. It is at least one pixel each way.
OutputWindow FrameReader::shownWindow() const {
    const int left = std::max(0, -placement_.left);
    const int top = std::max(0, -placement_.top);
    const int right = std::min(placement_.scaledWidth, static_cast<int>(kScreenWidth) - placement_.left);
    const int bottom = std::min(placement_.scaledHeight, static_cast<int>(kScreenHeight) - placement_.top);
    return {left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
}

OutputWindow FrameReader::storedWindow() const {
    // The shown window's corners where they are stored (see upright in orientation.hpp).
    const OutputWindow shown = shownWindow();
    const int width = storedTargetWidth();
    const int height = storedTargetHeight();
    // The corners are the first and last pixels inside the window, hence the - 1 here and the + 1
    // at the end.
    int x0 = shown.left, y0 = shown.top, x1 = shown.left + shown.width - 1, y1 = shown.top + shown.height - 1;
    if (swapsSides(info_.orientation)) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // The flips follow the swap and use the stored sides. Orientation 6 with a stored target of
    // 300 x 200 and a shown window at 0, 50 of 200 x 200: the corners 0, 50 and 199, 249 swap to
    // 50, 0 and 249, 199, and flipping y gives a window at 50, 0 of 200 x 200.
    const int o = info_.orientation;
    const bool flipX = o == 2 || o == 3 || o == 7 || o == 8;
    const bool flipY = o == 3 || o == 4 || o == 6 || o == 7;
    if (flipX) x0 = width - 1 - x0, x1 = width - 1 - x1;
    if (flipY) y0 = height - 1 - y0, y1 = height - 1 - y1;
    // A flip exchanges which corner comes first, so the smaller one is taken and the distance made
    // positive.
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1};
}

int FrameReader::shrinkWhileDecoding() const {
    // The in-memory scaling was planned for the full size, so the decoder must not deliver a
    // smaller picture.
    if (inMemory_ || settings_.filter == ScaleFilter::Nearest) return 1;
    // As much as leaves at least twice the placement on each side for the resampler.
    const double factor = std::min(double(info_.width) / storedTargetWidth(), double(info_.height) / storedTargetHeight());
    for (int shrink : {8, 4, 2}) {
        if (factor >= 2.0 * shrink) return shrink;
    }
    return 1;
}

// The size here is what the decoder delivers, which may be smaller than info_ after shrinking.
// Both are needed later: this one to count and lay out rows, info_ for the source size reported.
void FrameReader::begin(int width, int height) {
    width_ = width;
    height_ = height;
    samples_.resize(std::size_t{4} * static_cast<std::size_t>(width));
    if (inMemory_) {
        whole_.reserve(samples_.size() * static_cast<std::size_t>(height));
        return;
    }
    premultiplied_.resize(samples_.size());
    // Given the window as well as the full target, the resampler produces only the part that will
    // show.
    resampler_.emplace(width, height, storedTargetWidth(), storedTargetHeight(), 4,
                       settings_.filter == ScaleFilter::Nearest ? ResampleKernel::Nearest : ResampleKernel::Lanczos3,
                       storedWindow());
}

void FrameReader::row(const std::uint8_t* samples) {
    // Rows beyond the announced height are ignored, so whole_ and the resampler never get more
    // than they were prepared for.
    if (rows_ >= height_) return;
    ++rows_;
    // Copied because the colour conversion works in place and the decoder's row is const.
    std::copy(samples, samples + samples_.size(), samples_.begin());
    colours_->toSrgb(samples_.data(), width_);
    if (inMemory_) {
        whole_.insert(whole_.end(), samples_.begin(), samples_.end());
        return;
    }
    // Comes after the colour conversion, which works on 8-bit samples, while the resampler takes
    // floats.
    premultiply(samples_.data(), static_cast<std::size_t>(width_), info_.premultiplied, premultiplied_.data());
    resampler_->addRow(premultiplied_.data());
}

LoadedFrame FrameReader::finishScaled() {
    // Only the part that shows was scaled: it is placed where that part goes.
    const OutputWindow window = shownWindow();
    const std::vector<float> shown =
        upright(resampler_->result(), resampler_->width(), resampler_->height(), 4, info_.orientation);
    const Rgb background = settings_.contrastingBackground && info_.hasAlpha
                               ? backgroundAgainstOutline(shown, window.width, window.height)
                               : settings_.background;
    // The window's offset moves the cut part to its place: a left of -40 with a window starting at
    // 40 gives 0. The placement reported in the result stays the whole picture's.
    Placement visible = placement_;
    visible.left += window.left;
    visible.top += window.top;
    LoadedFrame loaded;
    loaded.placement = placement_;
    loaded.background = background;
    loaded.frame = placedOnScreen(flattened(shown, window.width, window.height, background), visible, background);
    return loaded;
}

LoadedFrame FrameReader::finishWhole() {
    const bool swapped = swapsSides(info_.orientation);
    const int width = swapped ? height_ : width_;
    const int height = swapped ? width_ : height_;
    const std::vector<std::uint8_t> shown = upright(whole_, width_, height_, 4, info_.orientation);
    std::vector<float> rgba(shown.size());
    premultiply(shown.data(), shown.size() / 4, info_.premultiplied, rgba.data());
    Rgb background = settings_.background;
    if (settings_.contrastingBackground && info_.hasAlpha) {
        // The outline as it is shown: at the placement's size.
        RowResampler outline(width, height, placement_.scaledWidth, placement_.scaledHeight, 4, ResampleKernel::Lanczos3);
        for (int y = 0; y < height; ++y) outline.addRow(rgba.data() + std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(y));
        background = backgroundAgainstOutline(outline.result(), outline.width(), outline.height());
    }
    LoadedFrame loaded;
    loaded.background = background;
    loaded.placement = placement_;
    // Flattened first, so this scaling deals with opaque colours only. The placement must already
    // be in loaded, as the call takes it from there.
    const RgbPicture scaled = scaleInMemory(flattened(rgba, width, height, background), *inMemory_, settings_.filter, loaded.placement);
    loaded.frame = placedOnScreen(scaled, loaded.placement, background);
    return loaded;
}

LoadedFrame FrameReader::finish() {
    // The test for no rows also covers a decoder that never called begin, where height_ gives
    // nothing to compare with and no resampler exists.
    if (rows_ == 0 || rows_ < height_) return failedFrame({LoadFailure::Damaged, "the picture's rows end early"});
    LoadedFrame loaded = inMemory_ ? finishWhole() : finishScaled();
    // The size from the header, as stored: neither shrinking while decoding nor the orientation
    // changes it.
    loaded.sourceWidth = info_.width;
    loaded.sourceHeight = info_.height;
    return loaded;
}

}  // namespace lumacoil::photo
