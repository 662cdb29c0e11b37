// A decoded picture into the frame, as its rows arrive: turned upright, in sRGB, scaled to its
// placement and flattened on the background, without holding a large picture whole.
//
// A picture that is shrunk goes through photo/resampler row by row, premultiplied by its
// alpha, and only the scaled result is kept (a JPEG is first shrunk by its DCT while decoded,
// to no less than twice its placement). A small one that is enlarged, and any picture with
// ScaleFilter::Nearest that fits in memory, is held whole and scaled by photo/scaling: pixel
// art in exact blocks, anything else with the same resampler.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "photo/loader/colour_profile.hpp"
#include "photo/loader/picture_decoder.hpp"
#include "photo/loader/picture_loader.hpp"
#include "photo/frame/resampler.hpp"

namespace lumacoil::photo {

class FrameReader final : public PictureReceiver {
public:
    explicit FrameReader(const FrameSettings& settings) : settings_(settings) {}

    [[nodiscard]] DecodeFailure header(const PictureInfo& info) override;
    int shrinkWhileDecoding() const override;
    void begin(int width, int height) override;
    void row(const std::uint8_t* samples) override;

    // The frame, once the decoder has given every row.
    [[nodiscard]] LoadedFrame finish();

private:
    // The size the stored picture is scaled to: the placement's, before it is turned upright.
    int storedTargetWidth() const;
    int storedTargetHeight() const;
    // The part of the placed picture the screen shows, as shown and as stored.
    OutputWindow shownWindow() const;
    OutputWindow storedWindow() const;
    LoadedFrame finishScaled();
    LoadedFrame finishWhole();

    FrameSettings settings_;
    PictureInfo info_;
    Placement placement_;
    std::optional<InMemoryScaling> inMemory_;
    std::unique_ptr<ColourConverter> colours_;
    std::optional<RowResampler> resampler_;
    int width_ = 0;
    int height_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> samples_;  // one row, converted
    std::vector<float> premultiplied_;   // one row, for the resampler
    std::vector<std::uint8_t> whole_;    // the picture held whole, as stored
};

// A frame that was not made, for that reason.
[[nodiscard]] LoadedFrame failedFrame(DecodeFailure failure);

}  // namespace lumacoil::photo
