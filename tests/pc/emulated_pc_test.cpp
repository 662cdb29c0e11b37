#include "pc/emulated_pc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "com_programs.hpp"

namespace lumacoil::pc {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t word(const std::vector<std::uint8_t>& screen, std::size_t at) {
    return static_cast<std::uint16_t>(screen[at] | (screen[at + 1] << 8));
}

TEST(EmulatedPc, RunsAWellBehavedViewer) {
    RunLimits limits;
    limits.countInstructions = true;
    const RunResult result = runViewer(test::kWellBehavedViewer, limits);

    EXPECT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(whyNotViewer(result), "");
    EXPECT_TRUE(behavedAsViewer(result));
    EXPECT_EQ(result.returnCode, 3);
    EXPECT_EQ(result.videoModes, (Bytes{0x13, 0x03}));
    EXPECT_EQ(result.modesBeforeKeyWait, 1U);
    EXPECT_EQ(result.keyWaits, 1U);
    EXPECT_EQ(result.coloursLoaded, 256U);
    EXPECT_EQ(result.dacIndexWrites, 1U);
    EXPECT_EQ(result.dacDataWrites, 768U);
    EXPECT_EQ(result.instructionsExecuted, test::kWellBehavedViewerInstructions);
    EXPECT_GT(result.blocksExecuted, 0U);
    for (std::size_t i = 0; i < kDacBytes; ++i)
        ASSERT_EQ(result.dac[i], test::viewerDacValue(i)) << "DAC value " << i;
    ASSERT_EQ(result.screen.size(), kScreenBytes);
    for (std::size_t i = 0; i < kScreenBytes; ++i)
        ASSERT_EQ(result.screen[i], test::viewerPixel(i)) << "pixel " << i;

    const Bytes raw = rawImage(result);
    ASSERT_EQ(raw.size(), kRawImageBytes);
    EXPECT_TRUE(std::equal(result.dac.begin(), result.dac.end(), raw.begin()));
    EXPECT_TRUE(std::equal(result.screen.begin(), result.screen.end(), raw.begin() + kDacBytes));
}

TEST(EmulatedPc, CountsInstructionsOnlyWhenAskedAndTakesUnlimitedBudgets) {
    RunLimits unlimited;
    unlimited.maxBlocks = std::numeric_limits<std::uint64_t>::max();
    unlimited.maxTime = std::chrono::milliseconds::max();
    const RunResult result =
        runViewer(Bytes{0xB4, 0x4C, 0xCD, 0x21}, unlimited);  // mov ah,4Ch; int 21h
    EXPECT_EQ(result.ending, Ending::Exited);
    EXPECT_FALSE(result.instructionsExecuted.has_value());
    EXPECT_GT(result.blocksExecuted, 0U);
}

// The program stores what it found at entry on the screen, where the key wait captures it.
TEST(EmulatedPc, StartsTheProgramAsDosStartsACom) {
    const Bytes probe = {
        0x06,              // 0100 push es
        0x50,              // 0101 push ax
        0x9C,              // 0102 pushf
        0xB0, 0x13,        // 0103 mov al,13h
        0xCD, 0x10,        // 0105 int 10h
        0x68, 0x00, 0xA0,  // 0107 push 0A000h
        0x07,              // 010A pop es
        0x33, 0xFF,        // 010B xor di,di
        0x8C, 0xC8,        // 010D mov ax,cs
        0xAB,              // 010F stosw             ; [0]  CS
        0x8C, 0xD8,        // 0110 mov ax,ds
        0xAB,              // 0112 stosw             ; [2]  DS
        0x8C, 0xD0,        // 0113 mov ax,ss
        0xAB,              // 0115 stosw             ; [4]  SS
        0x8B, 0xC4,        // 0116 mov ax,sp
        0xAB,              // 0118 stosw             ; [6]  SP after three pushes
        0x58,              // 0119 pop ax
        0xAB,              // 011A stosw             ; [8]  FLAGS at entry
        0x58,              // 011B pop ax
        0xAB,              // 011C stosw             ; [10] AX at entry
        0x58,              // 011D pop ax
        0xAB,              // 011E stosw             ; [12] ES at entry
        0xA1, 0xFE, 0xFF,  // 011F mov ax,[0FFFEh]
        0xAB,              // 0122 stosw             ; [14] word at SS:FFFE
        0xA1, 0x00, 0x00,  // 0123 mov ax,[0000h]
        0xAB,              // 0126 stosw             ; [16] PSP:0000
        0xA1, 0x80, 0x00,  // 0127 mov ax,[0080h]
        0xAB,              // 012A stosw             ; [18] PSP:0080 (tail length, tail)
        0x33, 0xC0,        // 012B xor ax,ax
        0xCD, 0x16,        // 012D int 16h
        0x8A, 0xC4,        // 012F mov al,ah         ; return code: the key's scan code
        0xB4, 0x4C,        // 0131 mov ah,4Ch
        0xCD, 0x21,        // 0133 int 21h
    };
    const RunResult result = runViewer(probe);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    const auto& s = result.screen;
    EXPECT_EQ(word(s, 0), kProgramSegment) << "CS";
    EXPECT_EQ(word(s, 2), kProgramSegment) << "DS";
    EXPECT_EQ(word(s, 4), kProgramSegment) << "SS";
    EXPECT_EQ(word(s, 12), kProgramSegment) << "ES";
    EXPECT_EQ(word(s, 6), 0xFFF8) << "SP";
    EXPECT_EQ(word(s, 8) & 0x0400, 0) << "direction flag";
    EXPECT_EQ(word(s, 10), 0x0000) << "AX";
    EXPECT_EQ(word(s, 14), 0x0000) << "return address at SS:FFFE";
    EXPECT_EQ(word(s, 16), 0x20CD) << "INT 20h at PSP:0000";
    EXPECT_EQ(word(s, 18), 0x0D00) << "empty command tail";
    EXPECT_EQ(result.returnCode, kKeyAnswer >> 8);
}

TEST(EmulatedPc, KeepsTheDacAsTheHardwareDoes) {
    const Bytes program = {
        0xBA, 0xC8, 0x03,  // 0100 mov dx,3C8h
        0xB0, 0xFF,        // 0103 mov al,0FFh
        0xEE,              // 0105 out dx,al         ; index 255
        0x42,              // 0106 inc dx
        0xB0, 0x41,        // 0107 mov al,41h
        0xEE,              // 0109 out dx,al         ; 255 red = 01h (6 bits kept)
        0xB0, 0x82,        // 010A mov al,82h
        0xEE,              // 010C out dx,al         ; 255 green = 02h
        0xB0, 0xC3,        // 010D mov al,0C3h
        0xEE,              // 010F out dx,al         ; 255 blue = 03h, index wraps to 0
        0xB0, 0x04,        // 0110 mov al,4
        0xEE,              // 0112 out dx,al         ; 0 red = 4
        0x4A,              // 0113 dec dx
        0xB8, 0x10, 0x05,  // 0114 mov ax,0510h
        0xEF,              // 0117 out dx,ax         ; 3C8h = 10h (starts at red again),
                           //                        ; 3C9h = 05h: 16 red
        0x42,              // 0118 inc dx
        0xB0, 0x06,        // 0119 mov al,6
        0xEE,              // 011B out dx,al         ; 16 green
        0xB0, 0x07,        // 011C mov al,7
        0xEE,              // 011E out dx,al         ; 16 blue
        0xB8, 0x00, 0x4C,  // 011F mov ax,4C00h
        0xCD, 0x21,        // 0122 int 21h
    };
    const RunResult result = runViewer(program);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    std::array<std::uint8_t, kDacBytes> expected{};
    expected[255 * 3 + 0] = 1;
    expected[255 * 3 + 1] = 2;
    expected[255 * 3 + 2] = 3;
    expected[0] = 4;
    expected[16 * 3 + 0] = 5;
    expected[16 * 3 + 1] = 6;
    expected[16 * 3 + 2] = 7;
    EXPECT_EQ(result.dac, expected);
    EXPECT_EQ(result.dacIndexWrites, 2U);
    EXPECT_EQ(result.dacDataWrites, 7U);
    EXPECT_EQ(result.coloursLoaded, 2U);  // 255 and 16; 0 has only its red
    EXPECT_EQ(result.dacWritesUnindexed, 0U);
}

// Mode 13h starts with a black screen and the BIOS's palette, whatever the program did first.
TEST(EmulatedPc, ModeSetClearsTheScreenAndForgetsTheLoadedPalette) {
    const Bytes program = {
        0x68, 0x00, 0xA0,                    // 0100 push 0A000h
        0x07,                                // 0103 pop es
        0x26, 0xC6, 0x06, 0x00, 0x00, 0x55,  // 0104 mov byte [es:0000h],55h
        0xBA, 0xC8, 0x03,                    // 010A mov dx,3C8h
        0x33, 0xC0,                          // 010D xor ax,ax
        0xEE,                                // 010F out dx,al
        0x42,                                // 0110 inc dx
        0xB9, 0x00, 0x03,                    // 0111 mov cx,768
        0xEE,                                // 0114 out dx,al
        0xE2, 0xFD,                          // 0115 loop 0114
        0xB0, 0x13,                          // 0117 mov al,13h
        0xCD, 0x10,                          // 0119 int 10h
        0x33, 0xC0,                          // 011B xor ax,ax
        0xCD, 0x16,                          // 011D int 16h
        0xB8, 0x03, 0x00,                    // 011F mov ax,3
        0xCD, 0x10,                          // 0122 int 10h
        0xB4, 0x4C,                          // 0124 mov ah,4Ch
        0xCD, 0x21,                          // 0126 int 21h
    };
    const RunResult result = runViewer(program);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(std::count(result.screen.begin(), result.screen.end(), 0),
              static_cast<std::ptrdiff_t>(kScreenBytes));
    EXPECT_EQ(result.coloursLoaded, 0U);
    EXPECT_EQ(whyNotViewer(result),
              "had loaded 0 of 256 colours after mode 13h when it waited for a key");
}

TEST(EmulatedPc, LoadsAFileOfTheLargestSize) {
    // 0100 jmp 0FFFBh; ... nop ...; FFFB mov ax,4C07h; FFFE int 21h
    Bytes program(kMaxComFileSize, 0x90);
    const Bytes start = {0xE9, 0xF8, 0xFE};
    const Bytes end = {0xB8, 0x07, 0x4C, 0xCD, 0x21};
    std::copy(start.begin(), start.end(), program.begin());
    std::copy(end.begin(), end.end(), program.end() - static_cast<std::ptrdiff_t>(end.size()));
    const RunResult result = runViewer(program);
    EXPECT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(result.returnCode, 7);

    program.push_back(0x90);
    const RunResult tooLarge = runViewer(program);
    EXPECT_EQ(tooLarge.ending, Ending::FileTooLarge);
    EXPECT_NE(tooLarge.diagnosis.find("65281"), std::string::npos) << tooLarge.diagnosis;
}

TEST(EmulatedPc, RunsOnSeveralThreadsAtOnce) {
    std::vector<std::future<RunResult>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(
            std::async(std::launch::async, [] { return runViewer(test::kWellBehavedViewer); }));
    for (auto& run : runs) {
        const RunResult result = run.get();
        EXPECT_TRUE(behavedAsViewer(result)) << whyNotViewer(result);
        EXPECT_EQ(result.screen[kScreenBytes - 1], test::viewerPixel(kScreenBytes - 1));
    }
}

// Programs that must stop with a diagnosis: what stopped them, and where it says it happened.
struct Failure {
    const char* name;
    Bytes program;
    Ending ending;
    const char* diagnosisPart;
    RunLimits limits = {};
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class StoppedRun : public testing::TestWithParam<Failure> {};

TEST_P(StoppedRun, StopsWithADiagnosis) {
    const Failure& failure = GetParam();
    const RunResult result = runViewer(failure.program, failure.limits);
    EXPECT_EQ(result.ending, failure.ending)
        << endingName(result.ending) << ": " << result.diagnosis;
    EXPECT_NE(result.diagnosis.find(failure.diagnosisPart), std::string::npos) << result.diagnosis;
    EXPECT_EQ(result.returnCode, 0);
    EXPECT_FALSE(behavedAsViewer(result));
    EXPECT_EQ(whyNotViewer(result), result.diagnosis);
}

RunLimits blocks(std::uint64_t maxBlocks) {
    RunLimits limits;
    limits.maxBlocks = maxBlocks;
    return limits;
}

RunLimits milliseconds(int maxTime) {
    RunLimits limits;
    limits.maxBlocks = std::numeric_limits<std::uint64_t>::max();
    limits.maxTime = std::chrono::milliseconds(maxTime);
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedPc, StoppedRun,
    testing::Values(
        // mov ah,9; int 21h   (print string)
        Failure{"DosPrintString",
                {0xB4, 0x09, 0xCD, 0x21},
                Ending::UnsupportedFunction,
                "INT 21h function 09h at 1000:0102"},
        // int 20h
        Failure{"DosTerminateByInt20", {0xCD, 0x20}, Ending::EndedByInt20, "INT 20h at 1000:0100"},
        // ret                 (to PSP:0000, the INT 20h there)
        Failure{"ReturnToPsp", {0xC3}, Ending::EndedByInt20, "INT 20h at 1000:0000"},
        // int 13h
        Failure{
            "DiskInterrupt", {0xCD, 0x13}, Ending::UnsupportedInterrupt, "INT 13h at 1000:0100"},
        // int 3
        Failure{"Breakpoint",
                {0x90, 0xCC},
                Ending::UnsupportedInterrupt,
                "INT 3 (breakpoint) at 1000:0101"},
        // mov ah,0Eh; int 10h (teletype output)
        Failure{"VideoTeletype",
                {0xB4, 0x0E, 0xCD, 0x10},
                Ending::UnsupportedFunction,
                "INT 10h function 0Eh"},
        // mov al,12h; int 10h (mode 12h)
        Failure{"VideoMode12h",
                {0xB0, 0x12, 0xCD, 0x10},
                Ending::UnsupportedFunction,
                "video mode 12h"},
        // mov ah,1; int 16h   (key available?)
        Failure{"KeyboardPeek",
                {0xB4, 0x01, 0xCD, 0x16},
                Ending::UnsupportedFunction,
                "INT 16h function 01h"},
        // mov dx,3C7h; out dx,al   (DAC read index)
        Failure{"OutDacReadIndex",
                {0xBA, 0xC7, 0x03, 0xEE},
                Ending::UnsupportedPort,
                "port 03C7h (value 00h) at 1000:0103"},
        // out 20h,al          (interrupt controller)
        Failure{"OutImmediatePort",
                {0xE6, 0x20},
                Ending::UnsupportedPort,
                "port 0020h (value 00h) at 1000:0100"},
        // mov dx,3C9h; out dx,ax   (second byte lands on 3CAh)
        Failure{"WordOutPastTheDac",
                {0xBA, 0xC9, 0x03, 0xEF},
                Ending::UnsupportedPort,
                "port 03CAh (value 00h) at 1000:0103"},
        // mov dx,3DAh; in al,dx    (waiting for vertical retrace)
        Failure{
            "InStatusPort", {0xBA, 0xDA, 0x03, 0xEC}, Ending::PortRead, "port 03DAh at 1000:0103"},
        // in al,60h           (keyboard controller)
        Failure{"InImmediatePort", {0xE4, 0x60}, Ending::PortRead, "port 0060h at 1000:0100"},
        // nop; ud2
        Failure{"Ud2", {0x90, 0x0F, 0x0B}, Ending::InvalidOpcode, "at 1000:0101"},
        // nop; db 0FEh,0F8h   (FE /7 does not exist)
        Failure{"BadModrmExtension", {0x90, 0xFE, 0xF8}, Ending::InvalidOpcode, "at 1000:0101"},
        // xor cx,cx; div cx
        Failure{"DivideByZero",
                {0x33, 0xC9, 0xF7, 0xF1},
                Ending::CpuException,
                "divide error at 1000:0102"},
        // hlt
        Failure{"Halt", {0xF4}, Ending::Halted, "HLT at 1000:0100"},
        // xor ax,ax; mov ds,ax; mov [0],ax   (interrupt vector table)
        Failure{"WriteVectorTable",
                {0x33, 0xC0, 0x8E, 0xD8, 0xA3, 0x00, 0x00},
                Ending::MemoryViolation,
                "write of 2 bytes at linear address 00000h, outside the program's segment 1000h "
                "and the "
                "screen at A000h (at 1000:0104)"},
        // mov ax,0B800h; mov ds,ax; mov al,[0]   (text screen)
        Failure{
            "ReadTextScreen",
            {0xB8, 0x00, 0xB8, 0x8E, 0xD8, 0xA0, 0x00, 0x00},
            Ending::MemoryViolation,
            "read of 1 byte at linear address B8000h, outside the program's segment 1000h and the "
            "screen at A000h (at 1000:0105)"},
        // mov ax,2000h; mov es,ax; stosb     (the segment after the program's)
        Failure{
            "WritePastProgramSegment",
            {0xB8, 0x00, 0x20, 0x8E, 0xC0, 0xAA},
            Ending::MemoryViolation,
            "write of 1 byte at linear address 20000h, outside the program's segment 1000h and the "
            "screen at A000h (at 1000:0105)"},
        // mov bx,0FFFFh; mov [bx],ax         (a word straddling the segment's end)
        Failure{"WordAcrossSegmentEnd",
                {0xBB, 0xFF, 0xFF, 0x89, 0x07},
                Ending::MemoryViolation,
                "(at 1000:0103)"},
        // jmp 0F000h:0FFF0h                  (into the BIOS)
        Failure{
            "JumpIntoBios",
            {0xEA, 0xF0, 0xFF, 0x00, 0xF0},
            Ending::MemoryViolation,
            "instruction fetch of 1 byte at linear address FFFF0h, outside the program's segment "
            "1000h and the screen at A000h (the last instruction executed was at 1000:0100)"},
        // nop, then the zeros after the file until the segment ends
        Failure{"FallsOffTheEnd",
                {0x90},
                Ending::MemoryViolation,
                "instruction fetch of 1 byte at linear address 20000h"},
        // jmp $
        Failure{"EndlessLoopBlocks",
                {0xEB, 0xFE},
                Ending::BlockBudgetExhausted,
                "10000 code blocks",
                blocks(10'000)},
        Failure{"EndlessLoopTime",
                {0xEB, 0xFE},
                Ending::TimeBudgetExhausted,
                "20 ms",
                milliseconds(20)}),
    [](const testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

// Programs that end properly but are not viewers: the well-behaved viewer with one thing changed.
struct Deviation {
    const char* name;
    std::size_t offset;  // into the file; the listing's address minus 100h
    Bytes replacement;
    const char* why;
};

void PrintTo(const Deviation& deviation, std::ostream* out) { *out << deviation.name; }

class NotAViewer : public testing::TestWithParam<Deviation> {};

TEST_P(NotAViewer, SaysWhatIsMissing) {
    const Deviation& deviation = GetParam();
    Bytes program = test::kWellBehavedViewer;
    std::copy(deviation.replacement.begin(), deviation.replacement.end(),
              program.begin() + static_cast<std::ptrdiff_t>(deviation.offset));
    const RunResult result = runViewer(program);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(whyNotViewer(result), deviation.why);
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedPc, NotAViewer,
    testing::Values(
        // 0106 mov al,13h; int 10h -> nops
        Deviation{"NoMode13h",
                  0x06,
                  {0x90, 0x90, 0x90, 0x90},
                  "set video modes [03h]; a viewer sets 13h, then 03h before it ends"},
        // 012D int 10h -> nops
        Deviation{"NoMode3",
                  0x2D,
                  {0x90, 0x90},
                  "set video modes [13h]; a viewer sets 13h, then 03h before it ends"},
        // 0126 xor ax,ax; int 16h -> nops
        Deviation{"NoKeyWait", 0x26, {0x90, 0x90, 0x90, 0x90}, "never waited for a key"},
        // 0111 mov cx,765
        Deviation{"PaletteShort",
                  0x11,
                  {0xB9, 0xFD, 0x02},
                  "had loaded 255 of 256 colours after mode 13h when it waited for a key"},
        // 010F out dx,al -> nop (no DAC index chosen)
        Deviation{"NoDacIndex", 0x0F, {0x90}, "wrote 768 DAC values before choosing a DAC index"}),
    [](const testing::TestParamInfo<Deviation>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lumacoil::pc
