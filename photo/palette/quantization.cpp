/*
 * Has libimagequant choose a frame's colours and map its pixels to them. The constructor copies
 * the pixels and makes the library's handles, which later calls share. Remapping also refines the
 * palette held in the result, so the colours read after a remap can differ from those read before
 * it. Library errors checked here, and an empty palette, come out as QuantizerFailure.
 */
#include "photo/palette/quantization.hpp"

#include <libimagequant.h>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include <algorithm>
#include <string>

#include "photo/palette/dac_palette.hpp"

namespace lumacoil::photo {

namespace {

// One overload for each handle type, so a single deleter serves all three pointers.
struct LiqFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image* image) const { liq_image_destroy(image); }
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// libimagequant's own words for its errors.
const char* quantizerError(liq_error error) {
    switch (error) {
        case LIQ_OUT_OF_MEMORY: return "out of memory";
        case LIQ_ABORTED: return "aborted";
        case LIQ_QUALITY_TOO_LOW: return "quality too low";
        case LIQ_VALUE_OUT_OF_RANGE: return "a value out of range";
        default: return "an unknown error";
    }
}

// The speed a general quantizer runs libimagequant at by default (pngquant's --speed 4).
constexpr int kQuantizerSpeed = 4;

}  // namespace

// The order of the members matters: they are destroyed from the last to the first, so the image
// goes before the pixels it reads.
struct Quantization::Held {
    std::size_t pixels = 0;
    std::vector<std::uint8_t> rgba;  // libimagequant reads the frame from here while it lives
    std::unique_ptr<liq_attr, LiqFree> attr;
    std::unique_ptr<liq_image, LiqFree> image;
    std::unique_ptr<liq_result, LiqFree> result;
};

// If a step below throws, held_ is already built and frees whatever handles were made so far.
Quantization::Quantization(const Frame& frame, int maxColours) : held_(std::make_unique<Held>()) {
    Held& h = *held_;
    h.pixels = frame.pixelCount();
    h.rgba.resize(h.pixels * 4);
    for (std::size_t i = 0; i < h.pixels; ++i) {
        h.rgba[4 * i] = frame.pixels[i].red;
        h.rgba[4 * i + 1] = frame.pixels[i].green;
        h.rgba[4 * i + 2] = frame.pixels[i].blue;
        // Every pixel is opaque, so transparency plays no part in the choice of colours.
        h.rgba[4 * i + 3] = 255;
    }
    // libimagequant spreads its work over OpenMP threads; on a frame of 64,000 pixels waking
    // them costs more than they gain (docs/benchmarks.md).
#if defined(_OPENMP)
    omp_set_num_threads(1);
#endif
    h.attr.reset(liq_attr_create());
    if (h.attr == nullptr) throw QuantizerFailure("libimagequant cannot start: out of memory");
    // Keeps the request in the library's range: 1 becomes 2, and 300 becomes 256.
    liq_set_max_colors(h.attr.get(), std::clamp(maxColours, 2, 256));
    liq_set_speed(h.attr.get(), kQuantizerSpeed);
    // The image refers to h.rgba rather than copying it, so that vector must not be resized from
    // here on. The final 0 leaves the gamma at the library's default, sRGB.
    h.image.reset(liq_image_create_rgba(h.attr.get(), h.rgba.data(), static_cast<int>(frame.width),
                                        static_cast<int>(frame.height), 0));
    if (h.image == nullptr) throw QuantizerFailure("libimagequant cannot take the frame: out of memory");
    liq_result* raw = nullptr;
    if (const liq_error error = liq_image_quantize(h.image.get(), h.attr.get(), &raw); error != LIQ_OK) {
        throw QuantizerFailure(std::string("libimagequant cannot choose the colours: ") + quantizerError(error));
    }
    // Ownership is taken only after success; on an error there is no result to free.
    h.result.reset(raw);
}

// Defined here because Held must be a complete type for its unique_ptr to delete it.
Quantization::~Quantization() = default;

// Gives one palette index for each pixel, in the frame's order. The dithering level is set on the
// shared result at each call, so an earlier call's level does not carry over.
std::vector<std::uint8_t> Quantization::remap(float dither) {
    Held& h = *held_;
    if (const liq_error error = liq_set_dithering_level(h.result.get(), std::clamp(dither, 0.0F, 1.0F));
        error != LIQ_OK) {
        throw QuantizerFailure(std::string("libimagequant cannot dither: ") + quantizerError(error));
    }
    std::vector<std::uint8_t> indices(h.pixels);
    if (const liq_error error = liq_write_remapped_image(h.result.get(), h.image.get(), indices.data(), indices.size());
        error != LIQ_OK) {
        throw QuantizerFailure(std::string("libimagequant cannot remap the frame: ") + quantizerError(error));
    }
    return indices;
}

std::vector<Rgb> Quantization::palette() const {
    // This palette belongs to the result, so its colours are copied out for the caller to keep.
    // Alpha is dropped, as the input was opaque.
    const liq_palette* colours = liq_get_palette(held_->result.get());
    std::vector<Rgb> proposed;
    for (unsigned i = 0; i < colours->count; ++i) {
        proposed.push_back({colours->entries[i].r, colours->entries[i].g, colours->entries[i].b});
    }
    // A palette of no colours would be no answer at all: it is libimagequant failing too.
    if (proposed.empty()) throw QuantizerFailure("libimagequant chose no colours");
    return proposed;
}

}  // namespace lumacoil::photo
