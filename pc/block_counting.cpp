/*
 * Counts the instructions of a run from the code blocks it enters, keeping the decoded facts of a
 * block in a slot for as long as its address and bytes stay the same. enterAnyBlock adds the whole
 * block's count on entry, so a block that does not run to its end is corrected afterwards: by the
 * next entry, by stoppedAt or by withdrawLast. A correction that cannot be worked out sets lost_,
 * and exact() then answers false. The lookups at the end decode the kept bytes of the latest block
 * again and know no earlier one.
 */
#include "pc/block_counting.hpp"

#include <capstone/capstone.h>

#include <cstring>

#include "pc/instruction_length.hpp"

namespace lumacoil::pc {

namespace {

// The longest instruction x86 allows; Unicorn refuses longer ones.
constexpr std::size_t kMaxInstructionLength = 15;

bool isPrefix(std::uint8_t byte) {
    switch (byte) {
        case 0x26: case 0x2E: case 0x36: case 0x3E:  // segment overrides
        case 0x64: case 0x65:                        // FS, GS
        case 0x66: case 0x67:                        // operand and address size
        case 0xF0: case 0xF2: case 0xF3:             // LOCK, REPNE, REP
            return true;
        default:
            return false;
    }
}

}  // namespace

InstructionDecoder::InstructionDecoder() {
    csh handle = 0;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) == CS_ERR_OK) capstone_ = handle;
}

InstructionDecoder::~InstructionDecoder() {
    if (capstone_ == 0) return;
    csh handle = capstone_;
    cs_close(&handle);
}

std::optional<std::size_t> InstructionDecoder::length(std::span<const std::uint8_t> code) const {
    // The viewer's own instructions are decoded by the small table, which is much faster;
    // everything else (the 386's prefixes, the 0Fh opcodes) by Capstone.
    if (const auto known = instructionLength(code)) return known;
    // Zero stands for a Capstone that did not open: only what the small table knows has a length
    // then.
    if (capstone_ == 0 || code.empty()) return std::nullopt;
    cs_insn* instruction = nullptr;
    const std::size_t decoded =
        cs_disasm(capstone_, code.data(), std::min(code.size(), kMaxInstructionLength), 0, 1,
                  &instruction);
    std::optional<std::size_t> size;
    if (decoded == 1) size = instruction[0].size;
    if (instruction != nullptr) cs_free(instruction, decoded);
    return size;
}

Refusal refusal(std::span<const std::uint8_t> code) {
    std::size_t at = 0;
    while (at < code.size() && at < kMaxInstructionLength && isPrefix(code[at])) ++at;
    // Prefixes do not hide the opcode: 66 0F 22 is judged like 0F 22. A lone 0Fh at the end of the
    // bytes has no second byte to judge and is not refused.
    if (at + 1 >= code.size() || code[at] != 0x0F) return Refusal::None;
    const std::uint8_t opcode = code[at + 1];
    if (opcode == 0x21 || opcode == 0x23) return Refusal::DebugRegisterMove;
    if (opcode == 0x22) return Refusal::ProtectedModeSwitch;
    // 0F 01 is a group whose member is picked by bits 3 to 5 of the next byte, and LMSW is number
    // 6. For 0F 01 F0, F0h >> 3 is 1Eh, and its low three bits give 6; D8h gives 3 and passes.
    const bool lmsw = opcode == 0x01 && at + 2 < code.size() && ((code[at + 2] >> 3) & 7) == 6;
    return lmsw ? Refusal::ProtectedModeSwitch : Refusal::None;
}

BlockCounter::Slot& BlockCounter::decode(std::uint64_t address, std::span<const std::uint8_t> bytes) {
    if (bytes_.size() + bytes.size() > kByteBudget) {
        // Start afresh: every slot, and the bytes of the block before, are gone.
        bytes_.clear();
        // Raising the generation outdates all slots at once, without a walk through them:
        // enterAnyBlock takes a slot only if its generation is the current one, so no old bytesAt
        // is used on the emptied bytes_.
        ++generation_;
    }
    // Addresses that differ by a multiple of kSlots share a slot, and the later block takes it
    // over. The bytes of the earlier one stay in bytes_ until the next fresh start.
    Slot& slot = slots_[address % kSlots];
    slot.address = address;
    slot.size = static_cast<std::uint32_t>(bytes.size());
    slot.bytesAt = static_cast<std::uint32_t>(bytes_.size());
    slot.generation = generation_;
    slot.head = headBytes(bytes.data(), bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());

    BlockFacts facts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto rest = bytes.subspan(at);
        if (!facts.refusedAt) {
            facts.refused = refusal(rest);
            if (facts.refused != Refusal::None) facts.refusedAt = static_cast<std::uint32_t>(at);
        }
        // Counted before its length is known, so an instruction that cannot be decoded still
        // counts as one; whatever follows it in the block is not counted.
        ++facts.instructions;
        const auto length = decoder_.length(rest);
        if (!length) {
            facts.undecodedAt = static_cast<std::uint32_t>(at);
            break;
        }
        at += *length;
    }
    slot.facts = facts;
    return slot;
}

const BlockFacts& BlockCounter::enterAnyBlock(std::uint64_t address,
                                              std::span<const std::uint8_t> bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // The block before had an instruction no decoder knows, and the run went on past it.
    if (undecodedPending_) lost_ = true;
    // The subtraction is unsigned, so an address below the last block wraps to a huge value and
    // one compare checks both ends. The correction comes before decode(), which may drop the very
    // bytes it needs. A block that starts inside the last one but shares its end takes nothing
    // back.
    if (address - last_.address < last_.size && address + size != lastEnd()) {
        // The block before was abandoned at `address`, which is run again from here.
        const auto through =
            lastBytesKept() ? instructionsThrough(static_cast<std::uint32_t>(address - last_.address))
                            : std::nullopt;
        if (through)
            instructions_ -= last_.instructions - *through;
        else
            lost_ = true;
    }
    Slot* slot = &slots_[address % kSlots];
    // Most blocks of a viewer's loops are under eight bytes: one compare of their head says
    // they are unchanged.
    const bool known = slot->generation == generation_ && slot->address == address &&
                       slot->size == size && slot->head == headBytes(bytes.data(), size) &&
                       (size <= 8 || std::memcmp(bytes.data() + 8, &bytes_[slot->bytesAt + 8],
                                                 size - 8) == 0);
    if (!known) slot = &decode(address, bytes);
    last_.address = address;
    last_.size = size;
    last_.bytesAt = slot->bytesAt;
    last_.generation = generation_;
    last_.instructions = slot->facts.instructions;
    instructions_ += slot->facts.instructions;
    undecodedPending_ = slot->facts.undecodedAt.has_value();
    return slot->facts;
}

void BlockCounter::withdrawLast() {
    instructions_ -= last_.instructions;
    undecodedPending_ = false;
    // Zeroed so that a second withdrawal, or a correction at the next entry, does not take the
    // same instructions back twice.
    last_.instructions = 0;
}

void BlockCounter::stoppedAt(std::uint64_t address) {
    // A stop outside the last block leaves the count alone. For six bytes at 0x100, a stop at
    // 0x106 means the block ran whole.
    if (address - last_.address >= last_.size) return;
    const auto through =
        lastBytesKept() ? instructionsThrough(static_cast<std::uint32_t>(address - last_.address))
                        : std::nullopt;
    if (!through) {
        lost_ = true;
        return;
    }
    instructions_ -= last_.instructions - *through;
    // Later corrections start from what is still counted, not from the block's full number.
    last_.instructions = *through;
    undecodedPending_ = false;
}

bool BlockCounter::exact() const { return !lost_ && !undecodedPending_; }

std::span<const std::uint8_t> BlockCounter::lastBytes() const {
    if (!lastBytesKept()) return {};
    return std::span(bytes_).subspan(last_.bytesAt, last_.size);
}

// Counts the instructions that start at or before offset, the one at offset included. With starts
// at 0, 2, 3 and 5, offset 3 gives 3, so a block counted as four has one taken back. An offset in
// the middle of an instruction counts that instruction too.
std::optional<std::uint32_t> BlockCounter::instructionsThrough(std::uint32_t offset) const {
    const auto bytes = lastBytes();
    // lastBytes() is empty once the bytes are gone, and a count of zero would then pass for a real
    // answer.
    if (bytes.size() != last_.size) return std::nullopt;
    std::uint32_t count = 0;
    std::size_t at = 0;
    while (at < bytes.size() && at <= offset) {
        ++count;
        const auto length = decoder_.length(bytes.subspan(at));
        // At offset itself the length is not needed, as nothing beyond is counted; before it, the
        // later starts cannot be found.
        if (!length) return at == offset ? std::optional(count) : std::nullopt;
        at += *length;
    }
    return count;
}

std::optional<std::uint64_t> BlockCounter::lastInstructionOfLastBlock() const {
    const auto bytes = lastBytes();
    if (bytes.empty()) return std::nullopt;
    std::size_t at = 0;
    std::size_t start = 0;
    while (at < bytes.size()) {
        start = at;
        const auto length = decoder_.length(bytes.subspan(at));
        // start already points at the instruction that could not be decoded, which is then given
        // as the last.
        if (!length) break;
        at += *length;
    }
    return last_.address + start;
}

std::optional<std::uint64_t> BlockCounter::instructionEndingAt(std::uint64_t address) const {
    const auto bytes = lastBytes();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto length = decoder_.length(bytes.subspan(at));
        if (!length) return std::nullopt;
        // Only an exact end matches. With lengths 2 and 3 from 0x100, address 0x105 gives 0x102,
        // while 0x104 gives nothing.
        if (last_.address + at + *length == address) return last_.address + at;
        at += *length;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> BlockCounter::portInstruction(unsigned n) const {
    const auto bytes = lastBytes();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto rest = bytes.subspan(at);
        std::size_t opcode = 0;
        while (opcode < rest.size() && opcode < kMaxInstructionLength && isPrefix(rest[opcode]))
            ++opcode;
        if (opcode < rest.size()) {
            const std::uint8_t byte = rest[opcode];
            // IN and OUT with an immediate port, IN and OUT through DX, and the string forms INS
            // and OUTS.
            const bool port = (byte >= 0xE4 && byte <= 0xE7) || (byte >= 0xEC && byte <= 0xEF) ||
                              (byte >= 0x6C && byte <= 0x6F);
            // n counts from one, and the address given is that of the first prefix, if there is
            // one. In E4 60 EE, n = 2 gives the block's address plus 2. A repeated string
            // instruction counts once.
            if (port && --n == 0) return last_.address + at;
        }
        const auto length = decoder_.length(rest);
        if (!length) return std::nullopt;
        at += *length;
    }
    return std::nullopt;
}

}  // namespace lumacoil::pc
