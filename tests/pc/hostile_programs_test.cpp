// Programs written to hurt: each row is a few bytes with their listing and the diagnosis the
// emulated PC must give. They run as comshot runs them, in a child process, from inside an
// empty scratch directory that must stay empty: nothing a program does reaches the host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"
#include "tests/support/patient_limits.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/temp_dir.hpp"

namespace lumacoil::pc {
namespace {

using lumacoil::testing::TempDir;

using Bytes = std::vector<std::uint8_t>;

struct Hostile {
    const char* name;
    Bytes program;
    Ending ending;
    const char* diagnosis;  // part of whyNotViewer
};

void PrintTo(const Hostile& hostile, std::ostream* out) { *out << hostile.name; }

Bytes sized(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

const Hostile kHostile[] = {
    {"LoopForever", {0xEB, 0xFE},  // 0100 jmp $
     Ending::BlockBudgetExhausted, "still running after 200000 code blocks"},
    {"Halt", {0xF4},  // 0100 hlt
     Ending::Halted, "HLT at 1000:0100 with no interrupt to wake the CPU"},
    {"CliHalt", {0xFA, 0xF4},  // 0100 cli; 0101 hlt
     Ending::Halted, "HLT at 1000:0101"},
    {"PrefixedHalt", {0x90, 0xF0, 0xF0, 0xF3, 0x2E, 0xF4},  // 0100 nop; 0101 lock lock rep cs: hlt
     Ending::Halted, "HLT at 1000:0101 with no interrupt to wake the CPU"},
    {"Int3", {0xCC},  // 0100 int 3
     Ending::UnsupportedInterrupt, "INT 3 (breakpoint) at 1000:0100"},
    {"DivideError",
     {0x31, 0xC9,        // 0100 xor cx,cx
      0xB8, 0xCD, 0x00,  // 0102 mov ax,00CDh   ; bytes CD 00 before the fault, not an INT 0
      0xF6, 0xF1},       // 0105 div cl
     Ending::CpuException, "CPU divide error at 1000:0105"},
    {"Int6", {0x90, 0xCD, 0x06},  // 0100 nop; 0101 int 06h
     Ending::UnsupportedInterrupt, "INT 06h at 1000:0101 is not offered"},
    {"WritesTheInterruptTable",
     {0x33, 0xC0,         // 0100 xor ax,ax
      0x8E, 0xD8,         // 0102 mov ds,ax
      0xA3, 0x84, 0x00},  // 0104 mov [0084h],ax   ; the INT 21h vector
     Ending::MemoryViolation, "write of 2 bytes at linear address 00084h"},
    {"WritesOverThePsp",
     {0xC7, 0x06, 0x00, 0x00, 0xEB, 0xFE,  // 0100 mov word [0000h],0FEEBh ; PSP:0 = jmp $
      0xC3},                               // 0106 ret                   ; to PSP:0000
     Ending::BlockBudgetExhausted, "code blocks"},
    {"SelfModifying",
     {0xC6, 0x06, 0x07, 0x01, 0xCC,  // 0100 mov byte [0107h],0CCh
      0x90, 0x90,                    // 0105 nop; nop
      0x90},                         // 0107 nop, run as int 3
     Ending::UnsupportedInterrupt, "INT 3 (breakpoint) at 1000:0107"},
    {"FarJumpToTheBiosReset", {0xEA, 0x00, 0x00, 0xFF, 0xFF},  // 0100 jmp 0FFFFh:0000h
     Ending::MemoryViolation, "instruction fetch of 1 byte at linear address FFFF0h"},
    {"UndefinedOpcode", {0x0F, 0x0B},  // 0100 ud2
     Ending::InvalidOpcode, "invalid opcode at 1000:0100"},
    {"ProtectedMode",
     {0x0F, 0x20, 0xC0,  // 0100 mov eax,cr0
      0x0C, 0x01,        // 0103 or al,1
      0x0F, 0x22, 0xC0}, // 0105 mov cr0,eax
     Ending::ProtectedModeSwitch, "switch to protected mode (MOV CRn or LMSW) at 1000:0105"},
    {"Lmsw",
     {0xB8, 0x01, 0x00,  // 0100 mov ax,1
      0x0F, 0x01, 0xF0}, // 0103 lmsw ax
     Ending::ProtectedModeSwitch, "at 1000:0103"},
    {"DebugRegisterMove",
     {0x66, 0xB8, 0x01, 0x00, 0x00, 0x00,  // 0100 mov eax,1
      0x0F, 0x23, 0xF8,                    // 0106 mov dr7,eax   ; crashes the engine
      0xCD, 0x20},                         // 0109 int 20h
     Ending::UnsafeInstruction, "debug register (MOV DRn) at 1000:0106"},
    // Found by fuzz_emulated_pc: Unicorn aborts while it translates this block.
    {"EngineAbortsTranslating",
     {0x66, 0xB8, 0x01, 0x00, 0x00, 0x00,  // 0100 mov eax,1
      0x7F, 0xFF,                          // 0106 jg 0107 (into its own last byte)
      0xEF, 0x01, 0x47, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x10, 0x01, 0x40,
      0xCD, 0x21, 0x2E, 0x64, 0x65, 0x62, 0x23, 0xF8, 0xCD, 0x20},
     Ending::EmulatorFailed, "the emulator failed in the code block at 1000:0100 (killed by signal 6"},
    // A far JMP or CALL through a register (FF /5, FF /3 with mod 11) is undefined on the CPU;
    // Unicorn aborts translating it ("tcg fatal error"), before the block can run.
    {"EngineAbortsOnAFarJumpThroughARegister", {0x90, 0xFF, 0xEB},  // 0100 nop; 0101 jmp far bx
     Ending::EmulatorFailed,
     "the emulator failed before the program's first code block ran (killed by signal 6"},
    {"CreatesAFile",
     {0xB4, 0x3C,        // 0100 mov ah,3Ch    ; create
      0x33, 0xC9,        // 0102 xor cx,cx
      0xBA, 0x0B, 0x01,  // 0104 mov dx,010Bh
      0xCD, 0x21,        // 0107 int 21h
      0xEB, 0xFE,        // 0109 jmp $
      'H', 'O', 'S', 'T', '.', 'T', 'X', 'T', 0},  // 010B db 'HOST.TXT',0
     Ending::UnsupportedFunction, "INT 21h function 3Ch at 1000:0107 is not offered"},
    {"OpensAFile",
     {0xB8, 0x02, 0x3D, 0xBA, 0x08, 0x01, 0xCD, 0x21,  // mov ax,3D02h; mov dx,0108h; int 21h
      'H', 'O', 'S', 'T', '.', 'T', 'X', 'T', 0},
     Ending::UnsupportedFunction, "INT 21h function 3Dh at 1000:0106"},
    {"DeletesAFile",
     {0xB4, 0x41, 0xBA, 0x07, 0x01, 0xCD, 0x21,  // mov ah,41h; mov dx,0107h; int 21h
      'H', 'O', 'S', 'T', '.', 'T', 'X', 'T', 0},
     Ending::UnsupportedFunction, "INT 21h function 41h at 1000:0105"},
    {"Disk", {0xB8, 0x01, 0x03, 0xCD, 0x13},  // mov ax,0301h (write sector); int 13h
     Ending::UnsupportedInterrupt, "INT 13h at 1000:0103 is not offered"},
    {"OutToTheKeyboardController", {0xB0, 0xFE, 0xE6, 0x64},  // mov al,0FEh; out 64h,al (reset)
     Ending::UnsupportedPort, "OUT to port 0064h (value FEh) at 1000:0102"},
    {"InFromTheTimer", {0x90, 0xE4, 0x40},  // nop; in al,40h
     Ending::PortRead, "IN from port 0040h at 1000:0101"},
    {"Empty", {}, Ending::RanPastTheEnd,
     "ran code past the end of the program, at 1000:0100, where nothing was written: the file "
     "is empty"},
    // NOPs to the segment's end; the engine fetches on past it instead of wrapping IP.
    {"LargestFile", sized(kMaxComFileSize, 0x90), Ending::MemoryViolation,
     "instruction fetch of 1 byte at linear address 20000h"},
    {"TooLarge", sized(70'000, 0x90), Ending::FileTooLarge,
     "the file is 70,000 bytes; a .COM program holds at most 65,280"},
};

class HostileProgram : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileProgram, IsStoppedWithItsDiagnosisAndTouchesNothing) {
    const Hostile& hostile = GetParam();
    const TempDir dir;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    RunLimits limits = lumacoil::testing::patientLimits();
    limits.maxBlocks = 200'000;
    limits.countInstructions = true;
    const RunResult result = runViewerIsolated(hostile.program, limits, lumacoil::testing::patientChildLimits());
    std::filesystem::current_path(before);

    EXPECT_EQ(result.ending, hostile.ending) << endingName(result.ending) << ": " << result.diagnosis;
    EXPECT_NE(whyNotViewer(result).find(hostile.diagnosis), std::string::npos) << whyNotViewer(result);
    EXPECT_EQ(result.keyWaits, 0U);
    EXPECT_TRUE(dir.names().empty()) << "the program left " << dir.names().front();
}

INSTANTIATE_TEST_SUITE_P(
    Isolated, HostileProgram, ::testing::ValuesIn(kHostile),
    [](const ::testing::TestParamInfo<Hostile>& param) { return std::string(param.param.name); });

// What the child process does when the engine itself goes wrong: each becomes a diagnosis,
// never the caller's own end.
TEST(IsolatedRun, ACrashInTheChildIsADiagnosis) {
    const RunResult result = detail::runInChild(
        [](volatile RunProgress*) -> RunResult {
            std::signal(SIGSEGV, SIG_DFL);  // as a crash in generated code ends a process
            std::raise(SIGSEGV);
            return {};
        },
        {});
    EXPECT_EQ(result.ending, Ending::EmulatorFailed);
    EXPECT_NE(result.diagnosis.find("the emulator failed"), std::string::npos) << result.diagnosis;
    EXPECT_NE(result.diagnosis.find("signal 11"), std::string::npos) << result.diagnosis;
}

TEST(IsolatedRun, AChildThatDoesNotAnswerIsStoppedAtTheWallTime) {
    ChildLimits limits;
    limits.wallTime = std::chrono::milliseconds(300);
    const RunResult result = detail::runInChild(
        [](volatile RunProgress*) -> RunResult {
            for (;;) pause();
        },
        limits);
    EXPECT_EQ(result.ending, Ending::EmulatorFailed);
    EXPECT_NE(result.diagnosis.find("no answer within 300 ms"), std::string::npos)
        << result.diagnosis;
}

TEST(IsolatedRun, AChildOutOfMemoryIsADiagnosis) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory leaves no room for a memory limit";
#else
    ChildLimits limits = lumacoil::testing::patientChildLimits();
    limits.memoryBytes = std::uint64_t{64} << 20;
    const RunResult result = detail::runInChild(
        [](volatile RunProgress*) -> RunResult {
            std::vector<std::vector<char>> hog;
            for (;;) hog.emplace_back(std::size_t{16} << 20, 'x');
        },
        limits);
    EXPECT_EQ(result.ending, Ending::EmulatorFailed);
    EXPECT_NE(result.diagnosis.find("ran out of its 64 MB of memory"), std::string::npos)
        << result.diagnosis;
#endif
}

TEST(IsolatedRun, BringsBackTheWholeResult) {
    RunLimits limits;
    limits.countInstructions = true;
    const Bytes program = {0xB0, 0x13, 0xCD, 0x10, 0xB8, 0x07, 0x4C, 0xCD, 0x21};
    const RunResult direct = runViewer(program, limits);
    const RunResult isolated = runViewerIsolated(program, limits, lumacoil::testing::patientChildLimits());
    EXPECT_EQ(isolated.ending, direct.ending);
    EXPECT_EQ(isolated.diagnosis, direct.diagnosis);
    EXPECT_EQ(isolated.returnCode, 7);
    EXPECT_EQ(describeVideoModes(isolated), "13h");
    EXPECT_EQ(isolated.instructionsExecuted, direct.instructionsExecuted);
    EXPECT_EQ(isolated.screen, direct.screen);
}

// A program that keeps switching modes costs bounded memory and gives a bounded report, which
// keeps the first runs exactly and the total.
struct ModeSets {
    const char* name;
    Bytes program;
    std::string described;
    std::uint64_t sets;
};

void PrintTo(const ModeSets& sets, std::ostream* out) { *out << sets.name; }

// "13h, 03h, 13h, 03h, ..." for `pairs` pairs.
std::string alternating(std::size_t pairs) {
    std::string text;
    for (std::size_t pair = 0; pair < pairs; ++pair) text += pair == 0 ? "13h, 03h" : ", 13h, 03h";
    return text;
}

const ModeSets kModeSets[] = {
    {"OneModeManyTimes",
     {
         0xB9, 0x00, 0x00,  // 0100 mov cx,0        ; 65,536 times
         0xB8, 0x13, 0x00,  // 0103 mov ax,13h
         0xCD, 0x10,        // 0106 int 10h
         0xE2, 0xF9,        // 0108 loop 0103
         0xB8, 0x00, 0x4C,  // 010A mov ax,4C00h
         0xCD, 0x21,        // 010D int 21h
     },
     "13h \u00D765,536", 65'536},
    // More runs than are kept, and then many sets of the last kept run's mode: they are a run
    // of their own, left out, never added to the last one kept.
    {"MoreRunsThanKept",
     {
         0xB9, 0x09, 0x00,  // 0100 mov cx,9
         0xB8, 0x13, 0x00,  // 0103 mov ax,13h
         0xCD, 0x10,        // 0106 int 10h
         0xB8, 0x03, 0x00,  // 0108 mov ax,3
         0xCD, 0x10,        // 010B int 10h
         0xE2, 0xF4,        // 010D loop 0103
         0xB9, 0x00, 0x00,  // 010F mov cx,0        ; 65,536 times
         0xB8, 0x03, 0x00,  // 0112 mov ax,3
         0xCD, 0x10,        // 0115 int 10h
         0xE2, 0xF9,        // 0117 loop 0112
         0xB8, 0x00, 0x4C,  // 0119 mov ax,4C00h
         0xCD, 0x21,        // 011C int 21h
     },
     alternating(kMaxModeRuns / 2) + ", ... (65,554 in all)", 18 + 65'536},
};

class ModeSetRecord : public ::testing::TestWithParam<ModeSets> {};

TEST_P(ModeSetRecord, KeepsTheFirstRunsExactlyAndTheTotal) {
    const ModeSets& sets = GetParam();
    const RunResult result =
        runViewerIsolated(sets.program, lumacoil::testing::patientLimits(), lumacoil::testing::patientChildLimits());
    ASSERT_EQ(result.ending, Ending::Exited) << result.diagnosis;
    EXPECT_EQ(describeVideoModes(result), sets.described);
    EXPECT_EQ(result.videoModeSets, sets.sets);
    EXPECT_LE(result.videoModes.size(), kMaxModeRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Isolated, ModeSetRecord, ::testing::ValuesIn(kModeSets),
    [](const ::testing::TestParamInfo<ModeSets>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace lumacoil::pc
