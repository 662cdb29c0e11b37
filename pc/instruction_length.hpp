// How many bytes an instruction takes, for the instruction set a .COM viewer is written in:
// the 8086 and the 80186 additions, in 16-bit real mode.
//
// The emulated PC counts a code block's instructions once, from its bytes, and then adds that
// number every time Unicorn runs the block, instead of paying for a hook on every instruction.
// Anything this does not know for certain (the 0Fh escape, the 386's operand-size, address-size
// and FS/GS prefixes, ARPL, INT1) has no length here; block_counting then asks a full decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lumacoil::pc {

// The length of the instruction at the start of `code`, prefixes included. Empty for an opcode
// outside the set above, and when `code` ends before the instruction does.
std::optional<std::size_t> instructionLength(std::span<const std::uint8_t> code);

// The number of instructions in `code`, if it is exactly a sequence of whole instructions that
// instructionLength knows.
std::optional<std::uint32_t> instructionCount(std::span<const std::uint8_t> code);

}  // namespace lumacoil::pc
