/*
 * Checks a pool that hands out blocks from an arena the caller owns. Allocation gives null when it
 * cannot serve a size, release needs the block's size again, and the largest free block shows how
 * the free space is divided.
 */
#include "dos/memory_pool.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumacoil::dos {
namespace {

TEST(MemoryPool, AnAllocationOfTheLargestFreeBlockAlwaysSucceeds) {
    std::vector<std::uint8_t> arena(200'000);
    MemoryPool pool(arena);
    EXPECT_EQ(pool.largestFreeBlock(), 200'000);

    std::uint8_t* first = pool.allocate(64'000);
    std::uint8_t* second = pool.allocate(64'000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool.largestFreeBlock(), 72'000);
    std::uint8_t* third = pool.allocate(64'000);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pool.largestFreeBlock(), 8'000);
    EXPECT_EQ(pool.allocate(8'001), nullptr);

    // Freeing the middle block leaves a gap of its size, not the sum of all free bytes.
    pool.release(second, 64'000);
    EXPECT_EQ(pool.largestFreeBlock(), 64'000);
    // The request fits the middle gap exactly; the tail has only 8,000 bytes left.
    EXPECT_EQ(pool.allocate(64'000), second);
    pool.release(first, 64'000);
    pool.release(second, 64'000);
    pool.release(third, 64'000);
    // The three released blocks and the 8,000-byte tail have merged into one piece.
    EXPECT_EQ(pool.largestFreeBlock(), 200'000);
}

TEST(MemoryPool, RefusesBlocksOverSixtyFourKilobytesAndShortArenas) {
    std::vector<std::uint8_t> arena(63'999);
    MemoryPool pool(arena);
    EXPECT_EQ(pool.largestFreeBlock(), 63'999);
    EXPECT_EQ(pool.allocate(64'000), nullptr);
    EXPECT_NE(pool.allocate(63'999), nullptr);

    std::vector<std::uint8_t> big(300'000);
    MemoryPool large(big);
    // With 300,000 bytes free, the refusal comes from the block limit, not from lack of room.
    EXPECT_EQ(large.allocate(MemoryPool::kMaxBlockSize + 1), nullptr);
    EXPECT_NE(large.allocate(MemoryPool::kMaxBlockSize), nullptr);
}

}  // namespace
}  // namespace lumacoil::dos
