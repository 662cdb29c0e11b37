// Pixel art drawn in exact blocks (photo/scaling.hpp) stays pixel art: every block one colour.
//
// A remap that buys runs, or moves the palette, may give the pixels of one block different
// colours, which shows as comb-edged steps inside the blocks. Where the frame is drawn in
// blocks, each remap's result is made whole again, block by block, before it is encoded and
// scored.
#pragma once

#include <cstddef>
#include <optional>

#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"
#include "photo/remap/run_aware_remap.hpp"

namespace lumacoil::photo {

struct BlockGrid {
    std::size_t left = 0;    // where the first block starts on the screen
    std::size_t top = 0;
    std::size_t width = 1;   // a block's size in screen pixels
    std::size_t height = 1;
    std::size_t across = 0;  // blocks: the source picture's size
    std::size_t down = 0;
    friend bool operator==(const BlockGrid&, const BlockGrid&) = default;
};

// The blocks a placed picture of sourceWidth x sourceHeight pixels is drawn in: when it was
// enlarged by whole numbers (at least 2 pixels a block), lies wholly on the screen, and the
// frame is one colour in every block; none otherwise.
[[nodiscard]] std::optional<BlockGrid> wholeBlocksOf(const Frame& frame, const Placement& placement, int sourceWidth,
                                                     int sourceHeight);

// Every block takes the index most of its pixels have (the lowest of those that tie).
void makeBlocksWhole(Indices& indices, std::size_t frameWidth, const BlockGrid& grid);

}  // namespace lumacoil::photo
