#include "photo/palette/quantizer_remap.hpp"

#include <algorithm>

#include "photo/palette/quantization.hpp"

namespace lumacoil::photo {

namespace {

DacColour onDacLevels(const Rgb& c, DacLevels levels) {
    if (levels == DacLevels::Cut) {
        return {static_cast<std::uint8_t>(c.red >> 2), static_cast<std::uint8_t>(c.green >> 2),
                static_cast<std::uint8_t>(c.blue >> 2)};
    }
    return {nearestDacLevel(c.red), nearestDacLevel(c.green), nearestDacLevel(c.blue)};
}

Rgb widened(const DacColour& c) { return {widenDacValue(c.red), widenDacValue(c.green), widenDacValue(c.blue)}; }

}  // namespace

QuantizedFrame quantizerRemap(const Frame& frame, const QuantizerRemap& method) {
    if (frame.pixelCount() == 0) return {dacPaletteOf({Rgb{}}, false, Rgb{}), {}};
    Quantization quantization(frame, method.colours);
    // Read once before the remap, as the general quantizer reads it: that settles the palette
    // its dithered remap starts from, and so the picture is that quantizer's to the pixel (the
    // plain remap is the same either way).
    static_cast<void>(quantization.palette());
    std::vector<std::uint8_t> indices = quantization.remap(static_cast<float>(method.dither));
    const std::vector<Rgb> proposed = quantization.palette();
    std::vector<DacColour> levels;
    std::vector<Rgb> shown;
    for (const Rgb& colour : proposed) {
        levels.push_back(onDacLevels(colour, method.levels));
        shown.push_back(widened(levels.back()));  // a DAC level's widened value rounds back to it
    }
    QuantizedFrame made{.palette = dacPaletteOf(shown, false, Rgb{}), .indices = {}};
    std::vector<std::uint8_t> entryOf(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto at = std::find(made.palette.colours.begin(), made.palette.colours.end(), levels[i]);
        entryOf[i] = static_cast<std::uint8_t>(at - made.palette.colours.begin());
    }
    for (std::uint8_t& index : indices) {
        if (index >= entryOf.size()) throw QuantizerFailure("libimagequant gave an index past its palette");
        index = entryOf[index];
    }
    made.indices = std::move(indices);
    return made;
}

}  // namespace lumacoil::photo
