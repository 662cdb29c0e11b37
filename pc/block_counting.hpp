// Counting instructions by block, and what the machine needs to know of a block's bytes.
//
// Unicorn runs a program as blocks: straight runs of instructions translated from the bytes as
// they are in memory when the block first runs, and again after they change. A hook on every
// block is cheap; one on every instruction is not. So each block is decoded once, when its
// start address and bytes are new, and the count is added whenever it runs again:
//
// - a block whose bytes changed since it was decoded (the program wrote over code it had run)
//   is decoded again;
// - a block that starts inside the one before and ends where it ended is that block's own
//   loop, or a REP string instruction at its end starting over: nothing to correct;
// - one that starts inside the one before and ends elsewhere is Unicorn abandoning the block
//   at an instruction that writes into that very block, to run that instruction again as a
//   block of its own: the instructions after it, counted with the abandoned block, are taken
//   off again;
// - a run that stops inside a block (a fault, a port access) takes off the instructions after
//   the one it stopped at.
//
// The table of decoded blocks has a fixed number of slots and its bytes a fixed budget: when
// that is full, the table starts afresh, which costs only decoding again. Memory stays bounded
// whatever the program does.
//
// Decoding also finds the instructions that the engine is known to crash on (moves to and from
// debug registers, 0F 21 and 0F 23), so that the machine can stop before a block that holds one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lumacoil::pc {

// The length of one instruction in 16-bit real mode, by instructionLength for the viewer's own
// instruction set and by a full x86 decoder (Capstone) for everything else.
class InstructionDecoder {
public:
    InstructionDecoder();
    ~InstructionDecoder();
    InstructionDecoder(const InstructionDecoder&) = delete;
    InstructionDecoder& operator=(const InstructionDecoder&) = delete;

    // Empty when no decoder knows the bytes at the start of `code` as a whole instruction.
    std::optional<std::size_t> length(std::span<const std::uint8_t> code) const;

private:
    std::size_t capstone_ = 0;  // the Capstone handle (csh), 0 when it could not be opened
};

// Instructions the machine stops before they run, after any prefixes.
enum class Refusal : std::uint8_t {
    None,
    DebugRegisterMove,   // 0F 21 /r, 0F 23 /r: the engine crashes on them
    ProtectedModeSwitch, // 0F 22 /r (to a control register), 0F 01 /6 (LMSW): not a real-mode PC
};

// Whether the machine refuses the instruction at the start of `code`, and why.
[[nodiscard]] Refusal refusal(std::span<const std::uint8_t> code);

// What decoding a block's bytes found.
struct BlockFacts {
    std::uint32_t instructions = 0;  // decoded from its start, the undecodable one included
    // Decoding stopped at this offset: no decoder knew the instruction there. Unicorn faults
    // on it, so it is counted as the last instruction that starts to run.
    std::optional<std::uint32_t> undecodedAt;
    // The first instruction the machine refuses to run, and why.
    std::optional<std::uint32_t> refusedAt;
    Refusal refused = Refusal::None;
};

// Bytes that must be readable past a block's end: enter() compares a block's first eight
// bytes in one load.
inline constexpr std::size_t kSpareBytes = 8;

class BlockCounter {
public:
    explicit BlockCounter(const InstructionDecoder& decoder) : decoder_(decoder) {}

    // A block is about to run from `address` with these bytes (as they are in memory now,
    // followed by kSpareBytes more that may be read). Inline for the case that costs: a block
    // seen before, unchanged, run after one that ran to its end.
    const BlockFacts& enter(std::uint64_t address, std::span<const std::uint8_t> bytes) {
        const auto size = static_cast<std::uint32_t>(bytes.size());
        Slot& slot = slots_[address % kSlots];
        if (!undecodedPending_ && address - last_.address >= last_.size &&
            slot.generation == generation_ && slot.address == address && slot.size == size &&
            size <= 8 && slot.head == headBytes(bytes.data(), size)) {
            last_.address = address;
            last_.size = size;
            last_.bytesAt = slot.bytesAt;
            last_.generation = generation_;
            last_.instructions = slot.facts.instructions;
            instructions_ += slot.facts.instructions;
            return slot.facts;
        }
        return enterAnyBlock(address, bytes);
    }
    // The block that entered last will not run after all (the machine stopped it first).
    void withdrawLast();
    // The run stopped inside the block that entered last, at the instruction at `address`,
    // which counts as run; the ones after it did not run.
    void stoppedAt(std::uint64_t address);
    // The count could not be kept exact (a block that could not be read).
    void lose() { lost_ = true; }

    std::uint64_t instructions() const { return instructions_; }
    // Whether instructions() is exactly what a hook on every instruction counts; only known
    // once the run has ended.
    [[nodiscard]] bool exact() const;

    // The block that entered last: where it starts and ends (0, 0 before the first).
    std::uint64_t lastStart() const { return last_.address; }
    std::uint64_t lastEnd() const { return last_.address + last_.size; }
    // Where its last instruction starts, and the instruction that ends at `address`, if its
    // bytes are known.
    std::optional<std::uint64_t> lastInstructionOfLastBlock() const;
    std::optional<std::uint64_t> instructionEndingAt(std::uint64_t address) const;
    // Where the n-th (from 1) port instruction (IN, OUT, INS, OUTS) of the last block starts.
    std::optional<std::uint64_t> portInstruction(unsigned n) const;
    // The bytes kept of decoded blocks: never more than a fixed budget.
    std::size_t bytesKept() const { return bytes_.size(); }
    static constexpr std::size_t byteBudget() { return kByteBudget; }
    // The bytes of the block that entered last, as decoded.
    std::span<const std::uint8_t> lastBytes() const;

    // The first eight bytes at `at` as one word, those past `size` as zeros.
    static std::uint64_t headBytes(const std::uint8_t* at, std::size_t size) {
        std::uint64_t head = 0;
        std::memcpy(&head, at, sizeof head);
        if (size < 8) head &= (std::uint64_t{1} << (8 * size)) - 1;
        return head;
    }

private:
    const BlockFacts& enterAnyBlock(std::uint64_t address, std::span<const std::uint8_t> bytes);

    struct Slot {
        std::uint64_t address = ~std::uint64_t{0};
        std::uint32_t size = 0;
        std::uint32_t bytesAt = 0;  // into bytes_
        std::uint64_t head = 0;     // the first eight bytes, those past the block's end as 0
        std::uint64_t generation = 0;
        BlockFacts facts;
    };
    // The block that entered last; size 0 before the first.
    struct Last {
        std::uint64_t address = 0;
        std::uint32_t size = 0;
        std::uint32_t bytesAt = 0;
        std::uint64_t generation = 0;
        std::uint32_t instructions = 0;  // counted for it so far
    };

    // Instructions of the last block whose start is at or before `offset`.
    std::optional<std::uint32_t> instructionsThrough(std::uint32_t offset) const;
    bool lastBytesKept() const { return last_.size != 0 && last_.generation == generation_; }
    Slot& decode(std::uint64_t address, std::span<const std::uint8_t> bytes);

    static constexpr std::size_t kSlots = 1024;  // a viewer has a few dozen blocks
    // Enough for hundreds of long blocks; a table that fills starts afresh.
    static constexpr std::size_t kByteBudget = 1U << 20;

    const InstructionDecoder& decoder_;
    std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
    std::vector<std::uint8_t> bytes_;
    std::uint64_t generation_ = 1;
    Last last_;
    std::uint64_t instructions_ = 0;
    bool lost_ = false;
    // The last block had an undecodable instruction; only a stop at or before it keeps the
    // count exact.
    bool undecodedPending_ = false;
};

}  // namespace lumacoil::pc
