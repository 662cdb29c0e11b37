/*
 * Brings the background's DAC colour to palette entry 0 by a swap, a move or an overwrite, and
 * then gives index 0 to the pixels outside the picture. Palette and indices are changed in place
 * and in step, since an index means nothing without its entry.
 */
#include "photo/remap/background_bars.hpp"

#include <algorithm>
#include <cstddef>

namespace lumacoil::photo {
namespace {

bool insideArea(std::size_t x, std::size_t y, const PictureArea& area) {
    return x >= area.left && x < area.left + area.width && y >= area.top && y < area.top + area.height;
}

// Whether a pixel of the picture uses entry 0.
bool pictureUsesEntryZero(const Indices& indices, std::size_t width, const PictureArea& area) {
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] == 0 && insideArea(i % width, i / width, area)) return true;
    }
    return false;
}

}  // namespace

void keepBarsOnTheBackground(DacPalette& palette, Indices& indices, std::size_t width, const PictureArea& area,
                             const Rgb& background) {
    const DacColour backgroundDac{nearestDacLevel(background.red), nearestDacLevel(background.green),
                                  nearestDacLevel(background.blue)};
    const auto same = std::find(palette.colours.begin(), palette.colours.end(), backgroundDac);
    // A background found at entry 0 already needs neither branch, only the last loop.
    if (same != palette.colours.end() && same != palette.colours.begin()) {
        // The background is another entry: the two change places.
        const auto other = static_cast<std::uint8_t>(same - palette.colours.begin());
        std::iter_swap(palette.colours.begin(), same);
        // One pass, as two replacements in turn would merge the entries: with `other` 5, 0 becomes
        // 5, 5 becomes 0 and 7 stays.
        for (std::uint8_t& index : indices) index = index == 0 ? other : index == other ? std::uint8_t{0} : index;
    } else if (same == palette.colours.end()) {
        if (palette.colours.size() < kColourCount && pictureUsesEntryZero(indices, width, area)) {
            const auto moved = static_cast<std::uint8_t>(palette.colours.size());
            palette.colours.push_back(palette.colours[0]);
            std::replace(indices.begin(), indices.end(), std::uint8_t{0}, moved);
        }
        palette.colours[0] = backgroundDac;
    }
    // This comes last because the steps above renumber bar pixels too: a bar's 0 may have become
    // `other` or `moved`.
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (!insideArea(i % width, i / width, area)) indices[i] = 0;
    }
}

}  // namespace lumacoil::photo
