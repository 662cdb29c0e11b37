/*
 * Enlarges the screen by widening each row once, then copying the finished row downwards until the
 * blocks have their height.
 */
#include "codec/pixel_blocks.hpp"

#include <cstring>

namespace lumacoil {

std::vector<std::uint8_t> drawnInBlocks(PixelSpan screen, PixelShape shape) {
    const auto across = static_cast<std::size_t>(shape.width);
    const auto down = static_cast<std::size_t>(shape.height);
    const std::size_t width = kScreenWidth * across;
    std::vector<std::uint8_t> blocks(width * kScreenHeight * down);
    for (std::size_t y = 0; y < kScreenHeight; ++y) {
        // With 5 x 6 blocks, width is 1600, so screen row 2 starts at 2 * 6 * 1600 = 19,200.
        std::uint8_t* row = &blocks[y * down * width];
        for (std::size_t x = 0; x < kScreenWidth; ++x) std::memset(row + x * across, screen[y * kScreenWidth + x], across);
        for (std::size_t copy = 1; copy < down; ++copy) std::memcpy(row + copy * width, row, width);
    }
    return blocks;
}

}  // namespace lumacoil
