// A picture turned upright by its EXIF (or TIFF) orientation, after it has been scaled:
// scaling and then turning gives what turning and then scaling would, with the kernels of
// photo/resampler, which are the same along both axes and centred.
#pragma once

#include <cstddef>
#include <vector>

namespace lumacoil::photo {

// True for the orientations that swap width and height (5 to 8).
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The stored width x height picture of `channels` samples a pixel as it is shown.
template <typename Sample>
std::vector<Sample> upright(const std::vector<Sample>& stored, int width, int height, int channels, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    const int shownWidth = swapsSides(orientation) ? height : width;
    const int shownHeight = swapsSides(orientation) ? width : height;
    std::vector<Sample> shown(stored.size());
    const auto c = static_cast<std::size_t>(channels);
    for (int y = 0; y < shownHeight; ++y) {
        for (int x = 0; x < shownWidth; ++x) {
            // Where the shown pixel (x, y) is stored.
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = width - 1 - x; break;
                case 3: sx = width - 1 - x, sy = height - 1 - y; break;
                case 4: sy = height - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = height - 1 - x; break;
                case 7: sx = width - 1 - y, sy = height - 1 - x; break;
                default: sx = width - 1 - y, sy = x; break;  // 8
            }
            const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)) * c;
            const std::size_t to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(shownWidth) + static_cast<std::size_t>(x)) * c;
            for (std::size_t i = 0; i < c; ++i) shown[to + i] = stored[from + i];
        }
    }
    return shown;
}

}  // namespace lumacoil::photo
