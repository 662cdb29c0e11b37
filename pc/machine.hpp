// The emulated machine: Unicorn in 16-bit real mode, the program's segment and the screen's,
// the hooks that hand interrupts and port writes to the PC services, and the budgets of time
// and code blocks. One Machine runs one program once.
//
// Besides the services it keeps watch on two things a viewer must never do: read memory that
// nobody wrote (memory hooks on that range only, so the rest runs at full speed), and run an
// instruction the engine is known to crash on (stopped in the block hook before it runs).
#pragma once

#include <unicorn/unicorn.h>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pc/block_counting.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/pc_services.hpp"

namespace lumacoil::pc {

// Where the running program is, for a parent process to name when the engine dies: the start
// of the code block that is running. Written on every block, so kept to one plain word.
struct RunProgress {
    std::uint32_t blockAddress = 0;  // linear; 0 before the first block
};

class Machine {
public:
    // `progress`, if given, is updated as the program runs (see isolated_run.cpp).
    Machine(const RunLimits& limits, RunResult& result, volatile RunProgress* progress = nullptr);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void run(std::span<const std::uint8_t> comFile);

private:
    // Unicorn callbacks; user data is the Machine.
    static void onInterrupt(uc_engine* uc, std::uint32_t number, void* self);
    static void onOut(uc_engine* uc, std::uint32_t port, int size, std::uint32_t value, void* self);
    static std::uint32_t onIn(uc_engine* uc, std::uint32_t port, int size, void* self);
    static bool onInvalidMemory(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
    static bool onInvalidInstruction(uc_engine* uc, void* self);
    static void onBlock(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
    static void onInstruction(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* self);
    static void onWatchedWrite(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                               std::int64_t value, void* self);
    static void onUnwrittenCode(uc_engine* uc, std::uint64_t address, std::uint32_t size,
                                void* self);
    static void onWatchedRead(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size,
                              std::int64_t value, void* self);

    [[nodiscard]] bool setUp(std::span<const std::uint8_t> comFile);
    [[nodiscard]] bool addHooks();
    // Whether Unicorn did what it was asked; if not, the run stops as an engine error.
    [[nodiscard]] bool check(uc_err error, const char* what);
    void stop(Ending ending, std::string diagnosis);
    void stop(const Stop& why) { stop(why.ending, why.diagnosis); }
    // A stop at the instruction at IP, inside the running block.
    void stopHere(Ending ending, std::string diagnosis);
    void endWithoutStop(uc_err error);
    void finish(std::chrono::steady_clock::time_point start);

    // A register, or 0 once the engine failed to read it (which stops the run).
    std::uint16_t reg16(int reg);
    [[nodiscard]] bool setReg16(int reg, std::uint16_t value);
    std::uint16_t cs() { return reg16(UC_X86_REG_CS); }
    std::uint16_t ip() { return reg16(UC_X86_REG_IP); }
    // The machine's memory at a linear address, as far as it exists from there (empty if not).
    std::span<const std::uint8_t> memoryAt(std::uint64_t linear, std::size_t length) const;
    // A linear address of the program's segment or the screen's as segment:offset.
    std::string linearAt(std::uint64_t linear) const;
    // Whether IP is where the block that ran last ends: where an INT instruction leaves it.
    [[nodiscard]] bool atLastBlockEnd();
    std::string here() { return segmentOffset(cs(), ip()); }

    void block(std::uint64_t address, std::uint32_t size);
    void stopForBudget(std::uint64_t blocks);
    void stopBeforeRefused(std::uint64_t at, Refusal why);

    void interrupt(std::uint32_t number);
    void softwareInterrupt(std::uint32_t number, std::uint64_t at);
    void watchedRead(std::uint64_t address, int size);
    // The IN or OUT instruction that made this port access, if the block's bytes show it.
    std::optional<std::uint64_t> portInstruction();
    void portStop(std::optional<std::uint64_t> at, Ending ending, std::string diagnosis);

    const RunLimits& limits_;
    const std::uint64_t maxBlocks_;
    RunResult& result_;
    volatile RunProgress* progress_;
    uc_engine* uc_ = nullptr;
    bool stopped_ = false;

    // Unicorn runs directly on these (uc_mem_map_ptr), so the hooks read and clear them with
    // plain memcpy/memset instead of a uc_mem_* call each.
    std::unique_ptr<std::uint8_t[]> program_;
    std::unique_ptr<std::uint8_t[]> video_;
    PcServices services_;

    InstructionDecoder decoder_;
    BlockCounter counter_{decoder_};
    std::uint64_t blocks_ = 0;
    unsigned portAccesses_ = 0;  // in the running block
    std::uint64_t hookedInstructions_ = 0;  // with RunLimits::hookEveryInstruction
    std::chrono::steady_clock::time_point deadline_;

    // The unwritten memory of the program's segment: from the end of the file to the word DOS
    // left on the stack. Which of its bytes the program wrote, and which unwritten ones it read.
    std::uint32_t watchFrom_ = 0;
    std::uint32_t watchTo_ = 0;  // exclusive
    std::bitset<0x10000> written_;
    std::bitset<0x10000> readUnwritten_;
};

}  // namespace lumacoil::pc
