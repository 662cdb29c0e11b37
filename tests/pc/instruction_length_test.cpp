#include "pc/instruction_length.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "viewer/viewer_templates.hpp"

namespace lumacoil::pc {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Encoding {
    const char* name;
    Bytes code;
    std::optional<std::size_t> length;  // empty: not an instruction the count knows
};

void PrintTo(const Encoding& encoding, std::ostream* out) { *out << encoding.name; }

class InstructionLength : public ::testing::TestWithParam<Encoding> {};

// The length is the instruction's alone: bytes after it (here the start of another
// instruction) change nothing, and without all of its own bytes there is no length.
TEST_P(InstructionLength, IsTheInstructionsOwnBytes) {
    const Encoding& encoding = GetParam();
    Bytes followed = encoding.code;
    followed.insert(followed.end(), {0xB8, 0x00, 0x4C});
    EXPECT_EQ(instructionLength(encoding.code), encoding.length);
    EXPECT_EQ(instructionLength(followed), encoding.length);
    if (encoding.length) {
        EXPECT_EQ(instructionLength(std::span(encoding.code).first(*encoding.length - 1)),
                  std::nullopt);
    }
}

Bytes prefixed(std::size_t prefixes) {
    Bytes code(prefixes, 0x26);
    code.push_back(0x90);
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    Known, InstructionLength,
    ::testing::Values(
        Encoding{"NoOperand", {0x90}, 1},                          // nop
        Encoding{"Immediate8", {0xB0, 0x13}, 2},                   // mov al,13h
        Encoding{"Immediate16", {0xB8, 0x00, 0x4C}, 3},            // mov ax,4C00h
        Encoding{"AccumulatorImmediate16", {0x3D, 0x00, 0xFA}, 3},  // cmp ax,0FA00h
        Encoding{"ModrmRegister", {0x8B, 0xC7}, 2},                 // mov ax,di
        Encoding{"ModrmIndirect", {0x8B, 0x1C}, 2},                 // mov bx,[si]
        Encoding{"ModrmDirect", {0x8B, 0x1E, 0x34, 0x12}, 4},       // mov bx,[1234h]
        Encoding{"ModrmDisplacement8", {0x8B, 0x46, 0xFE}, 3},      // mov ax,[bp-2]
        Encoding{"ModrmDisplacement16", {0x8B, 0x87, 0x34, 0x12}, 4},  // mov ax,[bx+1234h]
        Encoding{"ModrmAndImmediate8", {0xC6, 0x86, 0x34, 0x12, 0x55}, 5},
        Encoding{"ModrmAndImmediate16", {0xC7, 0x06, 0x00, 0x80, 0x34, 0x12}, 6},
        Encoding{"GroupImmediate8", {0x83, 0xC4, 0x02}, 3},              // add sp,2
        Encoding{"GroupImmediate16", {0x81, 0xFF, 0x00, 0xFA}, 4},       // cmp di,0FA00h
        Encoding{"TestByteImmediate", {0xF6, 0xC3, 0x01}, 3},            // test bl,1
        Encoding{"NotByte", {0xF6, 0xD3}, 2},                            // not bl
        Encoding{"TestWordImmediate", {0xF7, 0x06, 0x00, 0x80, 0x34, 0x12}, 6},
        Encoding{"DivWord", {0xF7, 0xF1}, 2},                            // div cx
        Encoding{"ShiftByImmediate", {0xC0, 0xE8, 0x02}, 3},             // shr al,2
        Encoding{"ShiftByOne", {0xD1, 0xE0}, 2},                         // shl ax,1
        Encoding{"PushImmediate16", {0x68, 0x00, 0xA0}, 3},
        Encoding{"PushImmediate8", {0x6A, 0x05}, 2},
        Encoding{"ImulImmediate16", {0x69, 0xC0, 0x34, 0x12}, 4},
        Encoding{"ImulImmediate8", {0x6B, 0x47, 0x05, 0x03}, 4},  // imul ax,[bx+5],3
        Encoding{"Enter", {0xC8, 0x04, 0x00, 0x00}, 4},
        Encoding{"Bound", {0x62, 0x06, 0x00, 0x80}, 4},
        Encoding{"Les", {0xC4, 0x1E, 0x00, 0x80}, 4},
        Encoding{"FarCall", {0x9A, 0x00, 0x01, 0x00, 0x10}, 5},
        Encoding{"FarJump", {0xEA, 0xF0, 0xFF, 0x00, 0xF0}, 5},
        Encoding{"MoveFromOffset", {0xA1, 0xFE, 0xFF}, 3},  // mov ax,[0FFFEh]
        Encoding{"ShortJump", {0x73, 0x12}, 2},             // jae
        Encoding{"Loop", {0xE2, 0xF6}, 2},
        Encoding{"NearCall", {0xE8, 0x0D, 0x00}, 3},
        Encoding{"ReturnImmediate", {0xC2, 0x04, 0x00}, 3},
        Encoding{"Interrupt", {0xCD, 0x21}, 2},
        Encoding{"PortImmediate", {0xE6, 0x20}, 2},  // out 20h,al
        Encoding{"AsciiAdjust", {0xD4, 0x0A}, 2},    // aam
        Encoding{"Escape", {0xD9, 0x46, 0xFE}, 3},   // fld dword [bp-2]
        Encoding{"SegmentOverride", {0x26, 0xC6, 0x06, 0x00, 0x00, 0x55}, 6},
        Encoding{"RepString", {0xF3, 0xAA}, 2},  // rep stosb
        Encoding{"LockAndOverride", {0xF0, 0x2E, 0xFF, 0x06, 0x00, 0x80}, 6},
        Encoding{"FifteenBytes", prefixed(14), 15}),
    [](const ::testing::TestParamInfo<Encoding>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Unknown, InstructionLength,
    ::testing::Values(Encoding{"TwoByteOpcode", {0x0F, 0xB6, 0xC0}, std::nullopt},  // movzx
                    Encoding{"OperandSize", {0x66, 0x40}, std::nullopt},          // inc eax
                    Encoding{"AddressSize", {0x67, 0x8B, 0x00}, std::nullopt},
                    Encoding{"FsOverride", {0x64, 0x8B, 0x07}, std::nullopt},
                    Encoding{"GsOverride", {0x65, 0x8B, 0x07}, std::nullopt},
                    Encoding{"Arpl", {0x63, 0xC0}, std::nullopt},
                    Encoding{"Int1", {0xF1}, std::nullopt},
                    Encoding{"UnknownAfterPrefix", {0xF3, 0x0F, 0xB8, 0xC0}, std::nullopt},
                    Encoding{"SixteenBytes", prefixed(15), std::nullopt}),
    [](const ::testing::TestParamInfo<Encoding>& param) { return std::string(param.param.name); });

TEST(InstructionLength, NeedsAnOpcode) {
    EXPECT_EQ(instructionLength(Bytes{}), std::nullopt);
    EXPECT_EQ(instructionLength(Bytes{0x26, 0xF3}), std::nullopt);  // es: rep, then nothing
}

// The viewer's own pieces, whose listings give one instruction a line. The head ends with the
// opcode of `mov si, imm16`, whose operand is the next piece.
TEST(InstructionCount, CountsTheViewersPieces) {
    EXPECT_EQ(instructionCount(viewer::kPaletteLoader), 24U);
    EXPECT_EQ(instructionCount(viewer::kRunDecoder), 20U);
    EXPECT_EQ(instructionCount(viewer::kPixelCopy), 2U);
    EXPECT_EQ(instructionCount(viewer::kViewerTail), 6U);
    EXPECT_EQ(instructionCount(viewer::kViewerHead), std::nullopt);
    EXPECT_EQ(instructionCount(Bytes{}), 0U);
    EXPECT_EQ(instructionCount(Bytes{0x90, 0x0F, 0x0B}), std::nullopt);  // nop; ud2
}

}  // namespace
}  // namespace lumacoil::pc
