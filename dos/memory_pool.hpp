// The memory pool: conventional memory above the program, handed out in blocks of up to 64 KB.
//
// The pool manages a fixed arena given to it at construction; nothing is taken from the heap.
// The largest-free-block answer is therefore always true: an allocation of no more than it
// succeeds. The tools hold at most three blocks at once, so a small fixed table suffices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumacoil::dos {

class MemoryPool {
public:
    static constexpr std::size_t kMaxBlockSize = 65536;
    static constexpr std::size_t kMaxBlocks = 8;

    explicit MemoryPool(std::span<std::uint8_t> arena) : arena_(arena) {}

    // The size of the largest run of free bytes, as the signed 32-bit count DOS reports.
    [[nodiscard]] std::int32_t largestFreeBlock() const;
    // A block of `size` bytes (at most 64 KB), or nullptr when there is no room.
    [[nodiscard]] std::uint8_t* allocate(std::size_t size);
    // Gives a block back, named by its address and size as DOS takes it.
    void release(std::uint8_t* block, std::size_t size);

private:
    struct Block {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    // Start of the first free gap of at least `size` bytes, or the arena size when none.
    [[nodiscard]] std::size_t findGap(std::size_t size) const;

    std::span<std::uint8_t> arena_;
    std::array<Block, kMaxBlocks> blocks_{};  // in use, kept sorted by offset
    std::size_t blockCount_ = 0;
};

}  // namespace lumacoil::dos
