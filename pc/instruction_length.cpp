#include "pc/instruction_length.hpp"

#include <array>

namespace lumacoil::pc {

namespace {

// What follows each opcode byte. The low three bits are the immediate bytes (operands, jump
// displacements, far addresses), the flags above them say what else there is.
constexpr std::uint8_t kImmediateMask = 0x07;
constexpr std::uint8_t kModrm = 0x08;      // a ModRM byte, perhaps with a displacement
constexpr std::uint8_t kTestGroup = 0x10;  // F6/F7: only /0 and /1 (TEST) carry an immediate
constexpr std::uint8_t kPrefix = 0x20;     // belongs to the instruction that follows
constexpr std::uint8_t kUnknown = 0x40;

// Unicorn's CPU refuses an instruction longer than this, so a longer run of prefixes is no
// instruction to count.
constexpr std::size_t kMaxLength = 15;

constexpr std::array<std::uint8_t, 256> makeOpcodeTable() {
    std::array<std::uint8_t, 256> table{};  // by default no operands: 40h-5Fh, 90h, A4h, ...
    // 00h-3Fh: eight arithmetic groups, each op r/m,reg in four forms, then AL,imm8 and AX,imm16.
    // Their last two slots are segment pushes and pops, BCD adjustments and segment overrides.
    for (unsigned group = 0; group < 8; ++group) {
        const unsigned base = group * 8;
        for (unsigned form = 0; form < 4; ++form) table[base + form] = kModrm;
        table[base + 4] = 1;
        table[base + 5] = 2;
    }
    for (unsigned segment : {0x26U, 0x2EU, 0x36U, 0x3EU}) table[segment] = kPrefix;
    table[0x0F] = kUnknown;  // POP CS on an 8086, the two-byte opcodes on this CPU

    table[0x62] = kModrm;  // BOUND
    for (unsigned opcode = 0x63; opcode <= 0x67; ++opcode) table[opcode] = kUnknown;
    table[0x68] = 2;           // PUSH imm16
    table[0x69] = kModrm | 2;  // IMUL r,r/m,imm16
    table[0x6A] = 1;           // PUSH imm8
    table[0x6B] = kModrm | 1;  // IMUL r,r/m,imm8
    for (unsigned opcode = 0x70; opcode <= 0x7F; ++opcode) table[opcode] = 1;  // Jcc rel8

    table[0x80] = kModrm | 1;
    table[0x81] = kModrm | 2;
    table[0x82] = kModrm | 1;
    table[0x83] = kModrm | 1;
    for (unsigned opcode = 0x84; opcode <= 0x8F; ++opcode) table[opcode] = kModrm;
    table[0x9A] = 4;  // CALL ptr16:16

    for (unsigned opcode = 0xA0; opcode <= 0xA3; ++opcode) table[opcode] = 2;  // MOV moffs16
    table[0xA8] = 1;
    table[0xA9] = 2;
    for (unsigned opcode = 0xB0; opcode <= 0xB7; ++opcode) table[opcode] = 1;  // MOV r8,imm8
    for (unsigned opcode = 0xB8; opcode <= 0xBF; ++opcode) table[opcode] = 2;  // MOV r16,imm16

    table[0xC0] = kModrm | 1;  // shifts by imm8
    table[0xC1] = kModrm | 1;
    table[0xC2] = 2;  // RET imm16
    table[0xC4] = kModrm;  // LES: in real mode never a VEX prefix
    table[0xC5] = kModrm;  // LDS
    table[0xC6] = kModrm | 1;
    table[0xC7] = kModrm | 2;
    table[0xC8] = 3;  // ENTER imm16,imm8
    table[0xCA] = 2;  // RETF imm16
    table[0xCD] = 1;  // INT imm8

    for (unsigned opcode = 0xD0; opcode <= 0xD3; ++opcode) table[opcode] = kModrm;
    table[0xD4] = 1;  // AAM imm8
    table[0xD5] = 1;  // AAD imm8
    for (unsigned opcode = 0xD8; opcode <= 0xDF; ++opcode) table[opcode] = kModrm;  // ESC

    for (unsigned opcode = 0xE0; opcode <= 0xE7; ++opcode) table[opcode] = 1;  // LOOP.., IN, OUT
    table[0xE8] = 2;  // CALL rel16
    table[0xE9] = 2;  // JMP rel16
    table[0xEA] = 4;  // JMP ptr16:16
    table[0xEB] = 1;  // JMP rel8

    table[0xF0] = kPrefix;  // LOCK
    table[0xF1] = kUnknown;
    table[0xF2] = kPrefix;  // REPNE
    table[0xF3] = kPrefix;  // REP
    table[0xF6] = kModrm | kTestGroup | 1;
    table[0xF7] = kModrm | kTestGroup | 2;
    table[0xFE] = kModrm;
    table[0xFF] = kModrm;
    return table;
}

constexpr std::array<std::uint8_t, 256> kOpcodes = makeOpcodeTable();

// The displacement bytes that 16-bit addressing adds after a ModRM byte.
constexpr std::size_t displacementBytes(std::uint8_t modrm) {
    switch (modrm >> 6) {
        case 0:
            return (modrm & 7) == 6 ? 2 : 0;  // [disp16] in place of [bp]
        case 1:
            return 1;
        case 2:
            return 2;
        default:
            return 0;  // a register operand
    }
}

}  // namespace

std::optional<std::size_t> instructionLength(std::span<const std::uint8_t> code) {
    std::size_t at = 0;
    while (at < code.size() && at < kMaxLength && (kOpcodes[code[at]] & kPrefix) != 0) ++at;
    if (at >= code.size() || at >= kMaxLength) return std::nullopt;
    const std::uint8_t kind = kOpcodes[code[at++]];
    if ((kind & kUnknown) != 0) return std::nullopt;
    std::size_t immediate = kind & kImmediateMask;
    if ((kind & kModrm) != 0) {
        if (at >= code.size()) return std::nullopt;
        const std::uint8_t modrm = code[at++];
        at += displacementBytes(modrm);
        if ((kind & kTestGroup) != 0 && ((modrm >> 3) & 7) > 1) immediate = 0;
    }
    at += immediate;
    if (at > code.size() || at > kMaxLength) return std::nullopt;
    return at;
}

std::optional<std::uint32_t> instructionCount(std::span<const std::uint8_t> code) {
    std::uint32_t count = 0;
    while (!code.empty()) {
        const auto length = instructionLength(code);
        if (!length) return std::nullopt;
        code = code.subspan(*length);
        ++count;
    }
    return count;
}

}  // namespace lumacoil::pc
