// The DOS build's heap: first fit, split and merged, and every byte back once all is given back.
#include "dos/small_heap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lumacoil::dos {
namespace {

struct Arena {
    alignas(64) std::array<std::uint8_t, 4096> bytes{};
    SmallHeap heap{bytes};
};

TEST(SmallHeap, GivesAlignedDisjointBlocksUntilFullThenNothing) {
    Arena arena;
    const std::size_t all = arena.heap.freeBytes();
    std::vector<std::uint8_t*> blocks;
    while (auto* block = static_cast<std::uint8_t*>(arena.heap.allocate(100))) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        for (std::uint8_t* other : blocks) EXPECT_TRUE(block >= other + 100 || block + 100 <= other);
        std::fill_n(block, 100, std::uint8_t{0xAA});
        blocks.push_back(block);
    }
    EXPECT_GT(blocks.size(), 20u);
    EXPECT_EQ(arena.heap.allocate(4096), nullptr);
    // Given back in an order that makes every kind of neighbour merge.
    for (std::size_t i = 0; i < blocks.size(); i += 2) arena.heap.release(blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) arena.heap.release(blocks[i]);
    EXPECT_EQ(arena.heap.freeBytes(), all);
    EXPECT_NE(arena.heap.allocate(all - 64), nullptr);  // one chunk again
}

TEST(SmallHeap, ReusesAFreedGapBeforeGoingFurther) {
    Arena arena;
    void* first = arena.heap.allocate(32);
    void* second = arena.heap.allocate(32);
    arena.heap.release(first);
    EXPECT_EQ(arena.heap.allocate(16), first);
    arena.heap.release(second);
    arena.heap.release(nullptr);
    EXPECT_EQ(arena.heap.allocate(SIZE_MAX), nullptr);
}

TEST(SmallHeap, AnArenaTooSmallForAChunkGivesNothing) {
    std::array<std::uint8_t, 8> tiny{};
    SmallHeap heap{tiny};
    EXPECT_EQ(heap.allocate(1), nullptr);
    EXPECT_EQ(heap.freeBytes(), 0u);
}

}  // namespace
}  // namespace lumacoil::dos
