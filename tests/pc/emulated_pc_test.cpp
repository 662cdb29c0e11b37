#include "pc/emulated_pc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "com_programs.hpp"

namespace lumacoil::pc {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t word(const std::vector<std::uint8_t>& screen, std::size_t at) {
    return static_cast<std::uint16_t>(screen[at] | (screen[at + 1] << 8));
}

std::string countText(const RunResult& run) {
    return run.instructionsExecuted ? std::to_string(*run.instructionsExecuted) : "none";
}

// The instruction count by block (`byBlock`) against the hook on every instruction: they must
// agree, and a program must end the same way under both.
::testing::AssertionResult countsAlike(std::span<const std::uint8_t> program, RunLimits limits,
                                     RunResult& byBlock) {
    limits.countInstructions = true;
    byBlock = runViewer(program, limits);
    limits.hookEveryInstruction = true;
    const RunResult byHook = runViewer(program, limits);
    if (byHook.counting != Counting::ByInstructionHook || !byHook.instructionsExecuted)
        return ::testing::AssertionFailure() << "the hook on every instruction counted nothing";
    if (byBlock.ending != byHook.ending)
        return ::testing::AssertionFailure() << "ended " << endingName(byBlock.ending)
                                           << " counting by block, " << endingName(byHook.ending)
                                           << " with the hook";
    if (byBlock.instructionsExecuted != byHook.instructionsExecuted)
        return ::testing::AssertionFailure()
               << countText(byBlock) << " instructions by block, " << countText(byHook)
               << " by the hook on every instruction";
    return ::testing::AssertionSuccess();
}

TEST(EmulatedPc, RunsAWellBehavedViewer) {
    RunLimits limits;
    limits.countInstructions = true;
    const RunResult result = runViewer(test::kWellBehavedViewer, limits);

    EXPECT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(whyNotViewer(result), "");
    EXPECT_TRUE(behavedAsViewer(result));
    EXPECT_EQ(result.returnCode, 3);
    EXPECT_EQ(describeVideoModes(result), "13h, 03h");
    EXPECT_EQ(result.modesBeforeKeyWait, 1U);
    EXPECT_EQ(result.keyWaits, 1U);
    EXPECT_EQ(result.coloursLoaded, 256U);
    EXPECT_EQ(result.dacIndexWrites, 1U);
    EXPECT_EQ(result.dacDataWrites, 768U);
    EXPECT_EQ(result.instructionsExecuted, test::kWellBehavedViewerInstructions);
    EXPECT_EQ(result.counting, Counting::ByBlock);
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
    EXPECT_EQ(result.counting, Counting::None);
    EXPECT_GT(result.blocksExecuted, 0U);
}

// The program stores what it found at entry on the screen, where the key wait captures it.
const Bytes kEntryProbe = {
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

// DAC writes through both ports: the index wrapping from 255 to 0, and a word OUT.
const Bytes kDacProgram = {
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

// Loads a palette and draws a pixel before it sets mode 13h.
const Bytes kPaletteBeforeModeSet = {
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

// A file of the largest size: 0100 jmp 0FFFBh; ... nop ...; FFFB mov ax,4C07h; FFFE int 21h
Bytes largestFile() {
    Bytes program(kMaxComFileSize, 0x90);
    const Bytes start = {0xE9, 0xF8, 0xFE};
    const Bytes end = {0xB8, 0x07, 0x4C, 0xCD, 0x21};
    std::copy(start.begin(), start.end(), program.begin());
    std::copy(end.begin(), end.end(), program.end() - static_cast<std::ptrdiff_t>(end.size()));
    return program;
}

TEST(EmulatedPc, StartsTheProgramAsDosStartsACom) {
    const RunResult result = runViewer(kEntryProbe);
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
    const RunResult result = runViewer(kDacProgram);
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
    const RunResult result = runViewer(kPaletteBeforeModeSet);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(std::count(result.screen.begin(), result.screen.end(), 0),
              static_cast<std::ptrdiff_t>(kScreenBytes));
    EXPECT_EQ(result.coloursLoaded, 0U);
    EXPECT_EQ(whyNotViewer(result),
              "had loaded 0 of 256 colours after mode 13h when it waited for a key");
}

TEST(EmulatedPc, LoadsAFileOfTheLargestSize) {
    Bytes program = largestFile();
    const RunResult result = runViewer(program);
    EXPECT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(result.returnCode, 7);

    program.push_back(0x90);
    const RunResult tooLarge = runViewer(program);
    EXPECT_EQ(tooLarge.ending, Ending::FileTooLarge);
    EXPECT_NE(tooLarge.diagnosis.find("65,281 bytes"), std::string::npos) << tooLarge.diagnosis;
}

// The memory watch counts every byte of an access that reaches past the end of the file, as
// wide as the access is, and takes a wide write there as writing all of its bytes. Each program
// is 16 bytes long, so the first byte nobody wrote is at 0110h.
struct AccessAcrossTheEnd {
    const char* name;
    Bytes code;  // then mov ah,4Ch; int 21h, and NOPs up to 16 bytes
    std::uint64_t unwrittenBytesRead;
};

TEST(EmulatedPc, WatchesAccessesOfEveryWidthAcrossTheFileEnd) {
    const AccessAcrossTheEnd cases[] = {
        {"ByteRead", {0xA0, 0x10, 0x01}, 1},               // mov al,[0110h]
        {"WordRead", {0xA1, 0x0F, 0x01}, 1},               // mov ax,[010Fh]
        {"DwordRead", {0x66, 0xA1, 0x0D, 0x01}, 1},        // mov eax,[010Dh]
        {"DwordReadTwoPast", {0x66, 0xA1, 0x0E, 0x01}, 2},  // mov eax,[010Eh]
        {"QwordRead", {0xDD, 0x06, 0x09, 0x01}, 1},        // fld qword [0109h]
        // mov [010Dh],eax; mov al,[0110h]: the byte it read was written
        {"DwordWriteThenRead", {0x66, 0xA3, 0x0D, 0x01, 0xA0, 0x10, 0x01}, 0},
        // mov [010Fh],ax; mov al,[0110h]
        {"WordWriteThenRead", {0xA3, 0x0F, 0x01, 0xA0, 0x10, 0x01}, 0},
    };
    for (const AccessAcrossTheEnd& c : cases) {
        Bytes program = c.code;
        program.insert(program.end(), {0xB4, 0x4C, 0xCD, 0x21});  // mov ah,4Ch; int 21h
        ASSERT_LE(program.size(), 16U) << c.name;
        program.resize(16, 0x90);
        const RunResult result = runViewer(program);
        ASSERT_EQ(result.ending, Ending::Exited) << c.name << ": " << result.diagnosis;
        EXPECT_EQ(result.unwrittenBytesRead, c.unwrittenBytesRead) << c.name;
        if (c.unwrittenBytesRead != 0) {
            EXPECT_EQ(result.firstUnwrittenRead, 0x110) << c.name;
            EXPECT_TRUE(result.readFileEnd) << c.name;
        }
    }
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
    std::optional<std::uint64_t> instructions{};  // counted by hand, the stopping one included
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class StoppedRun : public ::testing::TestWithParam<Failure> {};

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

// Stopped inside a block or between blocks, the count is the hook's. A time budget stops
// wherever the host's speed lets it, so only that both runs counted can be compared.
TEST_P(StoppedRun, CountsAsTheHookOnEveryInstruction) {
    const Failure& failure = GetParam();
    RunResult byBlock;
    if (failure.ending == Ending::TimeBudgetExhausted) {
        RunLimits limits = failure.limits;
        limits.countInstructions = true;
        EXPECT_TRUE(runViewer(failure.program, limits).instructionsExecuted.has_value());
        return;
    }

    EXPECT_TRUE(countsAlike(failure.program, failure.limits, byBlock));
    if (failure.instructions) {
        EXPECT_EQ(byBlock.instructionsExecuted, failure.instructions);
    }
}

// `code`, then NOPs that would run if it did not stop the program, and INT 20h: a stop must
// not count the rest of its block.
Bytes beforeNops(Bytes code) {
    code.insert(code.end(), 300, 0x90);
    code.insert(code.end(), {0xCD, 0x20});
    return code;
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

const Failure kFailures[] = {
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
                beforeNops({0x33, 0xC9, 0xF7, 0xF1}),
                Ending::CpuException,
                "divide error at 1000:0102",
                {},
                2},
        // mov al,7Fh; add al,1; into   (INTO traps after itself, inside its block)
        Failure{"Overflow",
                beforeNops({0xB0, 0x7F, 0x04, 0x01, 0xCE}),
                Ending::CpuException,
                "CPU overflow (INTO) at 1000:0104",
                {},
                3},
        // mov al,7Fh; add al,1; int 4  (the same interrupt, as an instruction)
        Failure{"OverflowInterrupt",
                beforeNops({0xB0, 0x7F, 0x04, 0x01, 0xCD, 0x04}),
                Ending::UnsupportedInterrupt,
                "INT 04h at 1000:0104 is not offered",
                {},
                3},
        // mov bx,8000h; mov word [bx],0; mov word [bx+2],1; mov ax,5; bound ax,[bx]
        Failure{"BoundRangeExceeded",
                beforeNops({0xBB, 0x00, 0x80, 0xC7, 0x07, 0x00, 0x00, 0xC7, 0x47, 0x02, 0x01,
                            0x00, 0xB8, 0x05, 0x00, 0x62, 0x07}),
                Ending::CpuException,
                "CPU BOUND range exceeded at 1000:010F",
                {},
                5},
        // pushf; pop ax; or ah,1; push ax; popf; nop   (the trap flag: a trap after the NOP)
        Failure{"SingleStepTrap",
                beforeNops({0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D, 0x90}),
                Ending::CpuException,
                "CPU debug trap",
                {},
                6},
        // cs: int 13h         (the CPU ignores the prefix: a software interrupt still)
        Failure{"PrefixedInterrupt",
                {0x2E, 0xCD, 0x13},
                Ending::UnsupportedInterrupt,
                "INT 13h at 1000:0100 is not offered"},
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
        // nop, then the memory after the file, which nobody wrote
        Failure{"FallsOffTheEnd",
                {0x90},
                Ending::RanPastTheEnd,
                "ran code past the end of the program, at 1000:0101, where nothing was "
                "written: the file is truncated"},
        // code the program wrote past its end is its own, and runs
        Failure{"RunsCodeItWrotePastItsEnd",
                {0xC7, 0x06, 0xF0, 0xFF, 0xCD, 0x13,  // 0100 mov word [0FFF0h],13CDh
                 0xE9, 0xE7, 0xFE},                   // 0106 jmp 0FFF0h  ; int 13h
                Ending::UnsupportedInterrupt,
                "INT 13h at 1000:FFF0 is not offered"},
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
                milliseconds(20)},
};

INSTANTIATE_TEST_SUITE_P(
    EmulatedPc, StoppedRun, ::testing::ValuesIn(kFailures),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

// Programs that end properly but are not viewers: the well-behaved viewer with one thing changed.
struct Deviation {
    const char* name;
    std::size_t offset;  // into the file; the listing's address minus 100h
    Bytes replacement;
    const char* why;
};

void PrintTo(const Deviation& deviation, std::ostream* out) { *out << deviation.name; }

class NotAViewer : public ::testing::TestWithParam<Deviation> {};

Bytes deviatingViewer(const Deviation& deviation) {
    Bytes program = test::kWellBehavedViewer;
    std::copy(deviation.replacement.begin(), deviation.replacement.end(),
              program.begin() + static_cast<std::ptrdiff_t>(deviation.offset));
    return program;
}

TEST_P(NotAViewer, SaysWhatIsMissing) {
    const Deviation& deviation = GetParam();
    const RunResult result = runViewer(deviatingViewer(deviation));
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(whyNotViewer(result), deviation.why);
}

const Deviation kDeviations[] = {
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
        Deviation{"NoDacIndex", 0x0F, {0x90}, "wrote 768 DAC values before choosing a DAC index"},
};

TEST_P(NotAViewer, CountsByBlockAsTheHookOnEveryInstruction) {
    RunResult byBlock;
    EXPECT_TRUE(countsAlike(deviatingViewer(GetParam()), {}, byBlock));
    EXPECT_EQ(byBlock.counting, Counting::ByBlock);
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedPc, NotAViewer, ::testing::ValuesIn(kDeviations),
    [](const ::testing::TestParamInfo<Deviation>& param) { return std::string(param.param.name); });

// A program that waits for its key before it sets mode 13h shows nothing when it waits, even
// though it sets both modes, loads every colour and draws: the well-behaved viewer with a key
// wait first (xor ax,ax; int 16h; xor ax,ax, the last for the AH = 0 its mode set expects).
TEST(EmulatedPc, AProgramThatWaitsForAKeyBeforeMode13hIsNoViewer) {
    Bytes program = {0x33, 0xC0, 0xCD, 0x16, 0x33, 0xC0};
    program.insert(program.end(), test::kWellBehavedViewer.begin(), test::kWellBehavedViewer.end());
    const RunResult result = runViewer(program);
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(whyNotViewer(result), "waited for a key with video modes [13h, 03h] not yet set");
}

// Programs for the instruction count: the ones above, and ones whose code changes under the
// count by block or that use instructions beyond the viewer's own set. All of them are counted
// in their one run, and must agree with the hook on every instruction.
struct CountCase {
    const char* name;
    Bytes program;
    Counting counting;                 // how the run counting by block ends up counted
    std::uint8_t returnCode;           // shows that the code the program wrote was the code run
    std::optional<std::uint64_t> instructions{};  // counted by hand, where that is easy
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

// Long blocks: Unicorn cuts a straight run of 65,275 NOPs into blocks at its own limits.
Bytes nopSled() {
    Bytes program(kMaxComFileSize, 0x90);
    const Bytes end = {0xB8, 0x07, 0x4C, 0xCD, 0x21};  // mov ax,4C07h; int 21h
    std::copy(end.begin(), end.end(), program.end() - static_cast<std::ptrdiff_t>(end.size()));
    return program;
}

const CountCase kCountCases[] = {
    {"WellBehavedViewer", test::kWellBehavedViewer, Counting::ByBlock, 3,
     test::kWellBehavedViewerInstructions},
    {"EntryProbe", kEntryProbe, Counting::ByBlock, kKeyAnswer >> 8},
    {"DacProgram", kDacProgram, Counting::ByBlock, 0},
    {"PaletteBeforeModeSet", kPaletteBeforeModeSet, Counting::ByBlock, 3},
    {"LargestFile", largestFile(), Counting::ByBlock, 7, 3},
    {"NopSled", nopSled(), Counting::ByBlock, 7, kMaxComFileSize - 5 + 2},
    // Every iteration of a REP string instruction is a block that starts inside the one before.
    {"RepStrings",
     {
         0xB9, 0x05, 0x00,  // 0100 mov cx,5
         0xF3, 0x26, 0xA4,  // 0103 rep movsb es:   ; PSP bytes over themselves
         0x33, 0xC9,        // 0106 xor cx,cx
         0xF3, 0xAA,        // 0108 rep stosb      ; CX = 0: no iteration
         0xB1, 0x03,        // 010A mov cl,3
         0x2E, 0xF2, 0xAE,  // 010D repne scasb cs:
         0xB8, 0x00, 0x4C,  // 0110 mov ax,4C00h
         0xCD, 0x21,        // 0113 int 21h
     },
     Counting::ByBlock, 0},
    // Every form of operand, one block; a length decoded wrongly puts the count off.
    {"Instructions80186",
     {
         0x6A, 0x05,                    // 0100 push 5
         0x6B, 0xC0, 0x03,              // 0102 imul ax,ax,3
         0x69, 0xC0, 0x34, 0x12,        // 0105 imul ax,ax,1234h
         0xC8, 0x04, 0x00, 0x00,        // 0109 enter 4,0
         0xC9,                          // 010D leave
         0x60,                          // 010E pusha
         0x61,                          // 010F popa
         0xC1, 0xE0, 0x03,              // 0110 shl ax,3
         0xF6, 0x40, 0x12, 0x01,        // 0113 test byte [bx+si+12h],1
         0xF6, 0xD0,                    // 0117 not al
         0xF7, 0xC0, 0x34, 0x12,        // 0119 test ax,1234h
         0xF7, 0xD8,                    // 011D neg ax
         0x8B, 0x83, 0x34, 0x12,        // 011F mov ax,[bp+di+1234h]
         0x8B, 0x47, 0x05,              // 0123 mov ax,[bx+5]
         0x89, 0x06, 0x00, 0x80,        // 0126 mov [8000h],ax
         0x26, 0x8A, 0x1E, 0x00, 0x80,  // 012A mov bl,[es:8000h]
         0x80, 0x3E, 0x00, 0x80, 0x00,  // 012F cmp byte [8000h],0
         0xC7, 0x06, 0x02, 0x80, 0x34, 0x12,  // 0134 mov word [8002h],1234h
         0xD4, 0x0A,                    // 013A aam
         0xD5, 0x0A,                    // 013C aad
         0xA3, 0x04, 0x80,              // 013E mov [8004h],ax
         0xA0, 0x04, 0x80,              // 0141 mov al,[8004h]
         0x83, 0xC4, 0x02,              // 0144 add sp,2
         0xB8, 0x00, 0x4C,              // 0147 mov ax,4C00h
         0xCD, 0x21,                    // 014A int 21h
     },
     Counting::ByBlock, 0, 25},
    // Code written before it first runs is translated as written: the count by block holds.
    {"PatchesCodeBeforeItRuns",
     {
         0xC6, 0x06, 0x0A, 0x01, 0x40,  // 0100 mov byte [010Ah],40h  ; dec ax -> inc ax
         0xEB, 0x03,                    // 0105 jmp 010A
         0x90, 0x90, 0x90,              // 0107 (not run)
         0x48,                          // 010A dec ax, run as inc ax
         0xB4, 0x4C,                    // 010B mov ah,4Ch
         0xCD, 0x21,                    // 010D int 21h
     },
     Counting::ByBlock, 1, 5},
    // A block run, rewritten to the same length with fewer instructions, and run again.
    {"RewritesABlockItHasRun",
     {
         0xE8, 0x0D, 0x00,              // 0100 call 0110
         0xC6, 0x06, 0x10, 0x01, 0xB0,  // 0103 mov byte [0110h],0B0h ; -> mov al,40h; ret
         0xE8, 0x05, 0x00,              // 0108 call 0110
         0xB4, 0x4C,                    // 010B mov ah,4Ch
         0xCD, 0x21,                    // 010D int 21h
         0x90,                          // 010F (not run)
         0x40,                          // 0110 inc ax
         0x40,                          // 0111 inc ax
         0xC3,                          // 0112 ret
     },
     Counting::ByBlock, 0x40, 10},
    // A write into the block being run: Unicorn leaves the block after the writing instruction
    // and runs the rest translated anew, whether or not the byte changed.
    {"RewritesTheRestOfItsBlock",
     {
         0xC6, 0x06, 0x07, 0x01, 0x40,  // 0100 mov byte [0107h],40h  ; dec ax -> inc ax
         0x40,                          // 0105 inc ax
         0x40,                          // 0106 inc ax
         0x48,                          // 0107 dec ax, run as inc ax
         0xB4, 0x4C,                    // 0108 mov ah,4Ch
         0xCD, 0x21,                    // 010A int 21h
     },
     Counting::ByBlock, 3},
    {"RewritesItsBlockWithTheSameByte",
     {
         0xC6, 0x06, 0x07, 0x01, 0x48,  // 0100 mov byte [0107h],48h  ; dec ax as it was
         0x40,                          // 0105 inc ax
         0x40,                          // 0106 inc ax
         0x48,                          // 0107 dec ax
         0xB4, 0x4C,                    // 0108 mov ah,4Ch
         0xCD, 0x21,                    // 010A int 21h
     },
     Counting::ByBlock, 1},
    {"RewritesTheRestOfItsBlockFromItsMiddle",
     {
         0x40,                          // 0100 inc ax
         0xC6, 0x06, 0x08, 0x01, 0x40,  // 0101 mov byte [0108h],40h  ; dec ax -> inc ax
         0x40,                          // 0106 inc ax
         0x40,                          // 0107 inc ax
         0x48,                          // 0108 dec ax, run as inc ax
         0xB4, 0x4C,                    // 0109 mov ah,4Ch
         0xCD, 0x21,                    // 010B int 21h
     },
     Counting::ByBlock, 4},
    // Opcodes the viewer's instruction table does not know; the full decoder does.
    {"Instructions80386",
     {
         0x66, 0x40,        // 0100 inc eax
         0x0F, 0xB6, 0xC0,  // 0102 movzx ax,al
         0xB4, 0x4C,        // 0105 mov ah,4Ch
         0xCD, 0x21,        // 0107 int 21h
     },
     Counting::ByBlock, 1, 4},
};

class CountedRun : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountedRun, CountsByBlockAsTheHookOnEveryInstruction) {
    const CountCase& c = GetParam();
    RunResult byBlock;
    EXPECT_TRUE(countsAlike(c.program, {}, byBlock));
    EXPECT_EQ(byBlock.ending, Ending::Exited) << byBlock.diagnosis;
    EXPECT_EQ(byBlock.returnCode, c.returnCode);
    EXPECT_EQ(byBlock.counting, c.counting);
    if (c.instructions) {
        EXPECT_EQ(byBlock.instructionsExecuted, c.instructions);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EmulatedPc, CountedRun, ::testing::ValuesIn(kCountCases),
    [](const ::testing::TestParamInfo<CountCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lumacoil::pc
