/*
 * Serves blocks first-fit from one arena, recording only those in use; free space is whatever lies
 * between them. The table stays sorted by offset without overlaps, so one walk finds the gaps, and
 * neighbouring free runs merge by themselves on release.
 */
#include "dos/memory_pool.hpp"

#include <algorithm>
#include <limits>

namespace lumacoil::dos {

std::int32_t MemoryPool::largestFreeBlock() const {
    std::size_t largest = 0;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < blockCount_; ++i) {
        // Blocks of 100 bytes at 0 and 50 at 300 in a 1000-byte arena leave gaps of 200 and 650:
        // the answer is 650.
        largest = std::max(largest, blocks_[i].offset - cursor);
        cursor = blocks_[i].offset + blocks_[i].size;
    }
    largest = std::max(largest, arena_.size() - cursor);
    // With the table full, allocate() refuses every size, whatever room is left.
    if (blockCount_ == kMaxBlocks) largest = 0;
    constexpr auto kLimit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(largest, kLimit));
}

std::size_t MemoryPool::findGap(std::size_t size) const {
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < blockCount_; ++i) {
        if (blocks_[i].offset - cursor >= size) return cursor;
        cursor = blocks_[i].offset + blocks_[i].size;
    }
    return arena_.size() - cursor >= size ? cursor : arena_.size();
}

std::uint8_t* MemoryPool::allocate(std::size_t size) {
    if (size == 0 || size > kMaxBlockSize || blockCount_ == kMaxBlocks) return nullptr;
    const std::size_t offset = findGap(size);
    // A gap for a nonzero size starts below the arena's end, so this value can only mean none.
    if (offset == arena_.size()) return nullptr;
    std::size_t at = 0;
    while (at < blockCount_ && blocks_[at].offset < offset) ++at;
    // Copied from the back because the ranges overlap.
    std::copy_backward(blocks_.begin() + static_cast<std::ptrdiff_t>(at),
                       blocks_.begin() + static_cast<std::ptrdiff_t>(blockCount_),
                       blocks_.begin() + static_cast<std::ptrdiff_t>(blockCount_ + 1));
    blocks_[at] = Block{offset, size};
    ++blockCount_;
    return arena_.data() + offset;
}

void MemoryPool::release(std::uint8_t* block, std::size_t size) {
    if (block == nullptr) return;
    const auto offset = static_cast<std::size_t>(block - arena_.data());
    for (std::size_t i = 0; i < blockCount_; ++i) {
        // A pair matching no entry leaves the table unchanged.
        if (blocks_[i].offset == offset && blocks_[i].size == size) {
            std::copy(blocks_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(blockCount_),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(i));
            --blockCount_;
            return;
        }
    }
}

}  // namespace lumacoil::dos
