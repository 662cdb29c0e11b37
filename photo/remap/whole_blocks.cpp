/*
 * Finds the grid of equal blocks an enlarged picture was drawn in, then flattens a remap's indices
 * over that grid. wholeBlocksOf works on the frame's colours and rejects on the first mismatch;
 * makeBlocksWhole later rewrites the indices in place, trusting the grid to fit them.
 */
#include "photo/remap/whole_blocks.hpp"

#include <algorithm>
#include <array>

namespace lumacoil::photo {
namespace {

// Whether the frame is one colour in the block at (bx, by).
bool blockIsOneColour(const Frame& frame, const BlockGrid& grid, std::size_t bx, std::size_t by) {
    const std::size_t x0 = grid.left + bx * grid.width, y0 = grid.top + by * grid.height;
    const Rgb first = frame.pixels[y0 * frame.width + x0];
    for (std::size_t y = y0; y < y0 + grid.height; ++y) {
        for (std::size_t x = x0; x < x0 + grid.width; ++x) {
            if (frame.pixels[y * frame.width + x] != first) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<BlockGrid> wholeBlocksOf(const Frame& frame, const Placement& placement, int sourceWidth,
                                       int sourceHeight) {
    // Comes first because a zero source size would divide by zero below, and a negative offset
    // would wrap to a huge std::size_t.
    if (sourceWidth <= 0 || sourceHeight <= 0 || placement.left < 0 || placement.top < 0) return std::nullopt;
    if (placement.scaledWidth % sourceWidth != 0 || placement.scaledHeight % sourceHeight != 0) return std::nullopt;
    const BlockGrid grid{.left = std::size_t(placement.left), .top = std::size_t(placement.top),
                         .width = std::size_t(placement.scaledWidth / sourceWidth),
                         .height = std::size_t(placement.scaledHeight / sourceHeight),
                         .across = std::size_t(sourceWidth), .down = std::size_t(sourceHeight)};
    // Blocks of 2 x 1 pass; 1 x 1 has nothing to even out, and a scaled size of 0 gives a product
    // of 0.
    if (grid.width * grid.height < 2) return std::nullopt;
    // Must precede the block scan, which indexes frame.pixels without bounds checks.
    if (grid.left + grid.width * grid.across > frame.width || grid.top + grid.height * grid.down > frame.height) {
        return std::nullopt;
    }
    for (std::size_t by = 0; by < grid.down; ++by) {
        for (std::size_t bx = 0; bx < grid.across; ++bx) {
            if (!blockIsOneColour(frame, grid, bx, by)) return std::nullopt;
        }
    }
    return grid;
}

void makeBlocksWhole(Indices& indices, std::size_t frameWidth, const BlockGrid& grid) {
    for (std::size_t by = 0; by < grid.down; ++by) {
        for (std::size_t bx = 0; bx < grid.across; ++bx) {
            const std::size_t x0 = grid.left + bx * grid.width, y0 = grid.top + by * grid.height;
            // One counter for each value a std::uint8_t index can take, started afresh for each
            // block.
            std::array<std::size_t, 256> count{};
            for (std::size_t y = y0; y < y0 + grid.height; ++y) {
                for (std::size_t x = x0; x < x0 + grid.width; ++x) ++count[indices[y * frameWidth + x]];
            }
            // max_element returns the first maximum, which settles ties: indices 7, 3, 7, 3 give
            // 3.
            const auto most = static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
            for (std::size_t y = y0; y < y0 + grid.height; ++y) {
                std::fill_n(indices.begin() + std::ptrdiff_t(y * frameWidth + x0), grid.width, most);
            }
        }
    }
}

}  // namespace lumacoil::photo
