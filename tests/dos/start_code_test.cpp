// The DOS programs' start code (dos/freestanding/start.S) on Unicorn: in real mode it sets
// its segment limits, runs the program and ends with its exit code; with the processor in
// virtual 8086 mode, which DOSBox cannot produce, it refuses in one line with exit code 254.
// The processor's "protected" flag, which SMSW shows in virtual 8086 mode, is set in CR0
// before the start: the start code sees what it would see under EMM386. (A processor
// before the 386 is not emulated here: Unicorn's FLAGS are always a 386's.)
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/freestanding/start_codes.h"

namespace {

constexpr std::uint32_t kSegment = 0x1000;
constexpr std::uint64_t kMemory = 0x100000;
constexpr std::uint32_t kCr0ProtectionEnable = 1;

struct StartRun {
    std::string console;  // what INT 21h, function 09h printed
    int exitCode = -1;    // AL at INT 21h, function 4Ch
    uc_err error = UC_ERR_OK;
};

std::vector<std::uint8_t> probe() {
    std::ifstream file(LUMACOIL_START_PROBE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void onInterrupt(uc_engine* uc, std::uint32_t number, void* user) {
    auto& run = *static_cast<StartRun*>(user);
    std::uint32_t eax = 0, edx = 0, ds = 0;
    uc_reg_read(uc, UC_X86_REG_EAX, &eax);
    uc_reg_read(uc, UC_X86_REG_EDX, &edx);
    uc_reg_read(uc, UC_X86_REG_DS, &ds);
    const std::uint8_t function = (eax >> 8) & 0xFF;
    if (number != 0x21 || function == 0x4C) {
        run.exitCode = number == 0x21 ? static_cast<int>(eax & 0xFF) : -static_cast<int>(number);
        uc_emu_stop(uc);
        return;
    }
    if (function == 0x09) {
        for (std::uint32_t at = (ds << 4) + (edx & 0xFFFF); run.console.size() < 200; ++at) {
            char c = 0;
            uc_mem_read(uc, at, &c, 1);
            if (c == '$') break;
            run.console += c;
        }
    }
}

StartRun runStart(bool protectedFlag) {
    StartRun run;
    uc_engine* uc = nullptr;
    EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    uc_mem_map(uc, 0, kMemory, UC_PROT_ALL);
    const std::vector<std::uint8_t> program = probe();
    EXPECT_FALSE(program.empty()) << LUMACOIL_START_PROBE;
    uc_mem_write(uc, kSegment * 16 + 0x100, program.data(), program.size());
    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) {
        uc_reg_write(uc, segment, &kSegment);
    }
    const std::uint32_t sp = 0xFFFE;
    uc_reg_write(uc, UC_X86_REG_ESP, &sp);
    if (protectedFlag) {
        std::uint32_t cr0 = 0;
        uc_reg_read(uc, UC_X86_REG_CR0, &cr0);
        cr0 |= kCr0ProtectionEnable;
        uc_reg_write(uc, UC_X86_REG_CR0, &cr0);
    }
    uc_hook hook{};
    uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(onInterrupt), &run, 1, 0);
    run.error = uc_emu_start(uc, kSegment * 16 + 0x100, 0, 0, 1'000'000);
    uc_close(uc);
    return run;
}

TEST(DosStartCode, InRealModeSetsItsLimitsRunsTheProgramAndEndsWithItsCode) {
    const StartRun run = runStart(false);
    EXPECT_EQ(run.error, UC_ERR_OK);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.exitCode, 42);
}

TEST(DosStartCode, InVirtual8086ModeRefusesInOneLineWithItsExitCode) {
    const StartRun run = runStart(true);
    EXPECT_EQ(run.error, UC_ERR_OK);
    EXPECT_EQ(run.console, "This program cannot run in virtual 8086 mode (EMM386): start DOS without it.\r\n");
    EXPECT_EQ(run.exitCode, LUMACOIL_EXIT_CANNOT_RUN);
}

}  // namespace
