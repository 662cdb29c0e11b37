// Counting by block without the engine: blocks handed to the counter as Unicorn would run them.
#include "pc/block_counting.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumacoil::pc {
namespace {

// Two long blocks that take the same slot in turn, as two loops 1024 bytes apart would: the
// bytes kept stay within the budget however long the program runs.
TEST(BlockCounting, KeepsBoundedMemoryForBlocksThatShareASlot) {
    const InstructionDecoder decoder;
    BlockCounter counter(decoder);
    std::vector<std::uint8_t> nops(600 + kSpareBytes, 0x90);
    const std::span<const std::uint8_t> block(nops.data(), 600);
    for (int i = 0; i < 5'000; ++i) {
        counter.enter(0x10100 + (i % 2 == 0 ? 0 : 1024 * 8), block);
        ASSERT_LE(counter.bytesKept(), BlockCounter::byteBudget()) << "after " << i << " blocks";
    }
    EXPECT_EQ(counter.instructions(), 5'000U * 600U);
    EXPECT_TRUE(counter.exact());
}

// A block stopped at an instruction keeps the instructions up to it, and a block abandoned
// where it wrote over itself gives back the ones after the restart.
TEST(BlockCounting, TakesBackWhatDidNotRun) {
    const InstructionDecoder decoder;
    BlockCounter counter(decoder);
    // 0100 inc ax; 0101 mov byte [0107h],40h; 0106 inc ax; 0107 dec ax; 0108 int 21h
    const std::vector<std::uint8_t> code = {0x40, 0xC6, 0x06, 0x07, 0x01, 0x40, 0x40,
                                            0x48, 0xCD, 0x21, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::span<const std::uint8_t> bytes(code.data(), 10);
    counter.enter(0x10100, bytes);
    EXPECT_EQ(counter.instructions(), 5U);
    counter.enter(0x10101, bytes.subspan(1, 5));  // the writing instruction run alone
    EXPECT_EQ(counter.instructions(), 2U + 1U);
    counter.stoppedAt(0x10101);
    EXPECT_EQ(counter.instructions(), 3U);
    EXPECT_TRUE(counter.exact());
}

TEST(BlockCounting, RefusesDebugRegisterMovesAndProtectedMode) {
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0x0F, 0x23, 0xF8}), Refusal::DebugRegisterMove);
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0x66, 0x0F, 0x21, 0xC0}), Refusal::DebugRegisterMove);
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0x0F, 0x22, 0xC0}), Refusal::ProtectedModeSwitch);
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0x0F, 0x01, 0xF0}), Refusal::ProtectedModeSwitch);
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0x0F, 0x01, 0xE0}), Refusal::None);  // smsw ax
    EXPECT_EQ(refusal(std::vector<std::uint8_t>{0xB8, 0x0F, 0x23}), Refusal::None);  // mov ax,230Fh
}

}  // namespace
}  // namespace lumacoil::pc
