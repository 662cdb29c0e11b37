#include "pc/emulated_pc.hpp"

#include <unicorn/unicorn.h>

#include "pc/instruction_length.hpp"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumacoil::pc {

namespace {

constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kProgramBase = std::uint32_t{kProgramSegment} << 4;
constexpr std::uint32_t kVideoBase = std::uint32_t{kVideoSegment} << 4;
constexpr std::uint16_t kEntryOffset = 0x100;
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;
// Reading the clock on every block would cost more than the block; every 16 K blocks is a few
// hundred microseconds of emulation at most.
constexpr std::uint64_t kClockCheckInterval = 1U << 14;
// uc_emu_start stops when it reaches this address; a real-mode PC cannot (its top is 10FFEFh).
constexpr std::uint64_t kUnreachableAddress = 0xFFFF'FFFFU;
// Blocks whose instruction count is kept, by start address; a viewer has a few dozen. Two
// blocks that share a slot only cost a recount each time they take it from the other.
constexpr std::size_t kBlockCountSlots = 1024;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string hexByte(unsigned value) { return hex(value, 2) + "h"; }

std::string at(std::uint16_t segment, std::uint16_t offset) {
    return hex(segment, 4) + ":" + hex(offset, 4);
}

std::string cpuExceptionName(std::uint32_t number) {
    switch (number) {
        case 0:
            return "divide error";
        case 1:
            return "debug trap";
        case 3:
            return "breakpoint";
        case 4:
            return "overflow (INTO)";
        case 5:
            return "BOUND range exceeded";
        case 6:
            return "invalid opcode";
        case 7:
            return "coprocessor not available";
        case 8:
            return "double fault";
        case 12:
            return "stack fault";
        case 13:
            return "general protection fault";
        default:
            return "exception " + std::to_string(number);
    }
}

// What the machine follows as the program runs.
enum class Watch : std::uint8_t {
    Blocks,            // every block (for the budgets), and the instruction count by block
    EveryInstruction,  // also a hook on every instruction, to count them
    // Also where every instruction is, so that a diagnosis can name the instruction instead of
    // only the block it was in. It costs time, so only a failed run is repeated so.
    Traced,
};

class Machine {
public:
    Machine(const RunLimits& limits, RunResult& result, Watch watch)
        : limits_(limits), result_(result), traced_(watch == Watch::Traced), watch_(watch) {}
    ~Machine() {
        if (uc_ == nullptr) return;
        // Unicorn 2.0.1 keeps a bitmap for every code page the program wrote to and frees it
        // only when that page's translations are dropped, which uc_close does not do.
        uc_ctl_remove_cache(uc_, kProgramBase, kProgramBase + kSegmentBytes);
        uc_ctl_remove_cache(uc_, kVideoBase, kVideoBase + kSegmentBytes);
        uc_close(uc_);
    }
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
    static void onTracedInstruction(uc_engine* uc, std::uint64_t address, std::uint32_t size,
                                    void* self);

    bool setUp(std::span<const std::uint8_t> comFile);
    bool check(uc_err error, const char* what);
    void stop(Ending ending, std::string diagnosis);

    std::uint16_t reg16(int reg) const;
    void setReg16(int reg, std::uint16_t value);
    // A byte of the machine's memory by linear address, if that address exists.
    std::optional<std::uint8_t> peek(std::uint32_t linear) const;
    // Where the instruction being executed is, as precisely as the run knows it: Unicorn's IP
    // in an I/O or memory hook is the start of the current block.
    std::string location() const;

    // The block count (RunLimits::countInstructions without hookEveryInstruction).
    bool countsByBlock() const { return watch_ == Watch::Blocks && limits_.countInstructions; }
    void countBlock(std::uint64_t address, std::uint32_t size);
    // Whether the blocks' counts add up to what a hook on every instruction would have counted.
    bool blockCountExact() const;

    void interrupt(std::uint32_t number);
    void videoService();
    void keyboardService();
    void dosService();
    void portWrite(std::uint32_t port, std::uint8_t value);
    void captureScreen();

    const RunLimits& limits_;
    RunResult& result_;
    uc_engine* uc_ = nullptr;
    const bool traced_;
    const Watch watch_;
    bool stopped_ = false;
    std::uint16_t lastCs_ = 0;
    std::uint16_t lastIp_ = 0;

    // Unicorn runs directly on these (uc_mem_map_ptr), so the hooks read and clear them with
    // plain memcpy/memset instead of a uc_mem_* call each.
    // Eight spare bytes past the segment let countBlock read a block's first eight bytes in one
    // load wherever the block lies.
    std::unique_ptr<std::uint8_t[]> program_ = std::make_unique<std::uint8_t[]>(kSegmentBytes + 8);
    std::unique_ptr<std::uint8_t[]> video_ = std::make_unique<std::uint8_t[]>(kSegmentBytes);

    std::array<std::uint8_t, kDacBytes> dac_{};
    std::bitset<kDacBytes> dacWritten_;
    std::uint8_t dacIndex_ = 0;
    std::uint8_t dacComponent_ = 0;
    bool dacIndexChosen_ = false;

    std::uint64_t blocks_ = 0;
    std::uint64_t instructions_ = 0;

    // A block's count, with the bytes it was counted from: the first eight in `head` (zeros
    // past the block's end), any further ones in blockTails_ from `tailAt`.
    struct BlockCount {
        std::uint64_t address = kUnreachableAddress;
        std::uint32_t size = 0;
        std::uint32_t instructions = 0;
        std::uint64_t head = 0;
        std::size_t tailAt = 0;
    };
    std::array<BlockCount, kBlockCountSlots> blockCounts_{};
    std::vector<std::uint8_t> blockTails_;
    std::uint64_t lastBlockStart_ = kUnreachableAddress;
    std::uint64_t lastBlockEnd_ = kUnreachableAddress;
    bool blockCountLost_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

bool Machine::check(uc_err error, const char* what) {
    if (error == UC_ERR_OK) return true;
    stop(Ending::EngineError, std::string("Unicorn ") + what + ": " + uc_strerror(error));
    return false;
}

void Machine::stop(Ending ending, std::string diagnosis) {
    // Only the first cause counts: Unicorn finishes the current block after uc_emu_stop, and
    // what that block still does is a consequence, not news.
    if (stopped_) return;
    stopped_ = true;
    result_.ending = ending;
    result_.diagnosis = std::move(diagnosis);
    if (uc_ != nullptr) uc_emu_stop(uc_);
}

std::uint16_t Machine::reg16(int reg) const {
    std::uint64_t value = 0;  // wide and zeroed: Unicorn writes only the register's own width
    uc_reg_read(uc_, reg, &value);
    return static_cast<std::uint16_t>(value);
}

void Machine::setReg16(int reg, std::uint16_t value) {
    std::uint64_t wide = value;
    uc_reg_write(uc_, reg, &wide);
}

std::optional<std::uint8_t> Machine::peek(std::uint32_t linear) const {
    if (linear - kProgramBase < kSegmentBytes) return program_[linear - kProgramBase];
    if (linear - kVideoBase < kSegmentBytes) return video_[linear - kVideoBase];
    return std::nullopt;
}

bool Machine::setUp(std::span<const std::uint8_t> comFile) {
    // The PSP: INT 20h at offset 0 (where a RET from the program lands), the first segment
    // past the program's memory at 2, and an empty command tail.
    program_[0x00] = 0xCD;
    program_[0x01] = 0x20;
    program_[0x02] = static_cast<std::uint8_t>(kVideoSegment & 0xFF);
    program_[0x03] = static_cast<std::uint8_t>(kVideoSegment >> 8);
    program_[0x80] = 0x00;
    program_[0x81] = 0x0D;
    std::memcpy(&program_[kEntryOffset], comFile.data(), comFile.size());
    // The zero word at SS:FFFE (the return address to PSP:0000) is already there, unless the
    // file reaches that far; then it is the file's own bytes, as under DOS.

    if (!check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "open")) return false;
    if (!check(uc_mem_map_ptr(uc_, kProgramBase, kSegmentBytes, UC_PROT_ALL, program_.get()),
               "map program segment") ||
        !check(uc_mem_map_ptr(uc_, kVideoBase, kSegmentBytes, UC_PROT_ALL, video_.get()),
               "map video segment"))
        return false;

    uc_hook hook = 0;
    auto* self = static_cast<void*>(this);
    if (!check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), self, 1,
                           0),
               "hook interrupts") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onOut), self, 1, 0,
                           UC_X86_INS_OUT),
               "hook OUT") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onIn), self, 1, 0,
                           UC_X86_INS_IN),
               "hook IN") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID,
                           reinterpret_cast<void*>(&onInvalidMemory), self, 1, 0),
               "hook memory") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID,
                           reinterpret_cast<void*>(&onInvalidInstruction), self, 1, 0),
               "hook invalid instructions") ||
        !check(
            uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), self, 1, 0),
            "hook blocks"))
        return false;
    if (traced_ && !check(uc_hook_add(uc_, &hook, UC_HOOK_CODE,
                                      reinterpret_cast<void*>(&onTracedInstruction), self, 1, 0),
                          "trace instructions"))
        return false;
    if (watch_ == Watch::EveryInstruction &&
        !check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onInstruction), self,
                           1, 0),
               "hook instructions"))
        return false;

    // Registers as DOS leaves them for a .COM. AX = 0 matters: a viewer sets its mode with
    // only MOV AL,13h and counts on AH being 0. Flags: only IF and the always-one bit 1, so
    // the direction flag is clear.
    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        setReg16(segment, kProgramSegment);
    for (int reg : {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                    UC_X86_REG_DI, UC_X86_REG_BP})
        setReg16(reg, 0);
    setReg16(UC_X86_REG_SP, 0xFFFE);
    setReg16(UC_X86_REG_FLAGS, 0x0202);
    return true;
}

void Machine::run(std::span<const std::uint8_t> comFile) {
    const auto start = std::chrono::steady_clock::now();
    // A day stands for "no limit": steady_clock's nanoseconds would overflow on larger ones.
    deadline_ = start + std::clamp(limits_.maxTime, std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(std::chrono::hours(24)));
    if (comFile.size() > kMaxComFileSize) {
        stop(Ending::FileTooLarge, "the file is " + std::to_string(comFile.size()) +
                                       " bytes; a .COM program holds at most " +
                                       std::to_string(kMaxComFileSize));
    } else if (setUp(comFile)) {
        // uc_emu_start takes a linear address; CS is already set, so IP becomes 100h.
        const uc_err error =
            uc_emu_start(uc_, kProgramBase + kEntryOffset, kUnreachableAddress, 0, 0);
        if (!stopped_) {
            // Every deliberate stop went through stop(); an OK here means the CPU went idle.
            const std::uint16_t cs = reg16(UC_X86_REG_CS);
            const std::uint16_t ip = reg16(UC_X86_REG_IP);
            const auto previous = peek((std::uint32_t{cs} << 4) + std::uint16_t(ip - 1));
            if (error != UC_ERR_OK)
                check(error, "run");
            else if (previous == 0xF4)
                stop(Ending::Halted, "HLT at " + at(cs, static_cast<std::uint16_t>(ip - 1)) +
                                         " with no interrupt to wake the CPU");
            else
                stop(Ending::EngineError,
                     "Unicorn stopped at " + at(cs, ip) + " for no known reason");
        }
    }
    if (result_.keyWaits == 0) captureScreen();
    if (result_.ending != Ending::Exited) result_.returnCode = 0;
    result_.blocksExecuted = blocks_;
    if (limits_.countInstructions) {
        if (watch_ != Watch::Blocks) {
            result_.instructionsExecuted = instructions_;
            result_.counting = Counting::ByInstructionHook;
        } else if (blockCountExact()) {
            result_.instructionsExecuted = instructions_;
            result_.counting = Counting::ByBlock;
        }
        // Otherwise no count: runViewer repeats the run with the hook on every instruction.
    }
    result_.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
}

void Machine::onBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    if (machine.stopped_) return;
    const std::uint64_t blocks = ++machine.blocks_;
    if (blocks > machine.limits_.maxBlocks) {
        machine.stop(Ending::BlockBudgetExhausted, "still running after " +
                                                       std::to_string(machine.limits_.maxBlocks) +
                                                       " code blocks (a loop that never ends?)");
    } else if (blocks % kClockCheckInterval == 0 &&
               std::chrono::steady_clock::now() > machine.deadline_) {
        machine.stop(Ending::TimeBudgetExhausted,
                     "still running after " + std::to_string(machine.limits_.maxTime.count()) +
                         " ms (a loop that never ends?)");
    } else if (machine.countsByBlock()) {
        // A block stopped here runs none of its instruction hooks either, so it is not counted.
        machine.countBlock(address, size);
    }
}

// The first eight bytes at `at`, the ones past `size` as zeros.
std::uint64_t headBytes(const std::uint8_t* at, std::uint32_t size) {
    std::uint64_t head = 0;
    std::memcpy(&head, at, sizeof head);
    if (size < 8) head &= (std::uint64_t{1} << (8 * size)) - 1;
    return head;
}

void Machine::countBlock(std::uint64_t address, std::uint32_t size) {
    if (blockCountLost_) return;
    // Unicorn translates a block from the program's bytes as they are when it first runs, and
    // again after they change; what it runs is always what is in memory. So a counted block
    // whose bytes are still the counted ones has its count, and one whose bytes changed
    // (the program wrote over code it had run) stops the cheap count.
    //
    // A block that starts inside the block before it is that block's own loop, or a REP
    // string instruction at its end starting over: translated from the same bytes, it ends
    // where the block before ended. Anything else there is Unicorn abandoning a block at an
    // instruction that writes into that very block, to run that instruction again as a block
    // of its own and the rest translated anew; the instructions after it had been counted
    // with the abandoned block.
    const std::uint64_t end = address + size;
    const bool restartsLast = address >= lastBlockStart_ && address < lastBlockEnd_;
    const bool endsAsLast = end == lastBlockEnd_;
    lastBlockStart_ = address;
    lastBlockEnd_ = end;
    const std::uint64_t offset = address - kProgramBase;
    if ((restartsLast && !endsAsLast) || address < kProgramBase ||
        offset + size > kSegmentBytes) {
        blockCountLost_ = true;
        return;
    }
    const std::uint8_t* bytes = &program_[offset];
    BlockCount& slot = blockCounts_[address % kBlockCountSlots];
    if (slot.address == address && slot.size == size) {
        if (headBytes(bytes, size) != slot.head ||
            (size > 8 && std::memcmp(bytes + 8, &blockTails_[slot.tailAt], size - 8) != 0)) {
            blockCountLost_ = true;
            return;
        }
        instructions_ += slot.instructions;
        return;
    }
    const auto count = instructionCount(std::span(bytes, size));
    if (!count) {
        blockCountLost_ = true;
        return;
    }
    slot = {address, size, *count, headBytes(bytes, size), blockTails_.size()};
    if (size > 8) blockTails_.insert(blockTails_.end(), bytes + 8, bytes + size);
    instructions_ += *count;
}

bool Machine::blockCountExact() const {
    if (blockCountLost_) return false;
    switch (result_.ending) {
        // Each of these stops at the end of a block: an INT ends its block, the budgets stop
        // before a block runs, and a file too large never runs.
        case Ending::Exited:
        case Ending::EndedByInt20:
        case Ending::UnsupportedInterrupt:
        case Ending::UnsupportedFunction:
        case Ending::BlockBudgetExhausted:
        case Ending::TimeBudgetExhausted:
        case Ending::FileTooLarge:
            return true;
        // A fault, a port access, HLT or the engine may stop the run inside a block, after
        // fewer of its instructions than the block count added.
        default:
            return false;
    }
}

void Machine::onInstruction(uc_engine*, std::uint64_t, std::uint32_t, void* self) {
    ++static_cast<Machine*>(self)->instructions_;
}

void Machine::onTracedInstruction(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    ++machine.instructions_;
    machine.lastCs_ = machine.reg16(UC_X86_REG_CS);
    machine.lastIp_ = static_cast<std::uint16_t>(address - (std::uint64_t{machine.lastCs_} << 4));
}

std::string Machine::location() const {
    if (traced_) return "at " + at(lastCs_, lastIp_);
    return "in the code block at " + at(reg16(UC_X86_REG_CS), reg16(UC_X86_REG_IP));
}

void Machine::onInterrupt(uc_engine*, std::uint32_t number, void* self) {
    static_cast<Machine*>(self)->interrupt(number);
}

void Machine::interrupt(std::uint32_t number) {
    if (stopped_) return;
    // Software interrupts and CPU exceptions arrive here alike. After INT n the IP is past the
    // two bytes CD n; after a fault it still points at the faulting instruction.
    const std::uint16_t cs = reg16(UC_X86_REG_CS);
    const std::uint16_t ip = reg16(UC_X86_REG_IP);
    const std::uint32_t base = std::uint32_t{cs} << 4;
    const auto intAt = static_cast<std::uint16_t>(ip - 2);
    const bool software =
        peek(base + intAt) == 0xCD && peek(base + std::uint16_t(ip - 1)) == number;
    if (!software) {
        if (number == 3 && peek(base + std::uint16_t(ip - 1)) == 0xCC)
            stop(Ending::UnsupportedInterrupt,
                 "INT 3 (breakpoint) at " + at(cs, static_cast<std::uint16_t>(ip - 1)));
        else if (number == 6)
            stop(Ending::InvalidOpcode, "invalid opcode at " + at(cs, ip));
        else
            stop(Ending::CpuException, "CPU " + cpuExceptionName(number) + " at " + at(cs, ip));
        return;
    }
    switch (number) {
        case 0x10:
            videoService();
            return;
        case 0x16:
            keyboardService();
            return;
        case 0x21:
            dosService();
            return;
        case 0x20:
            stop(Ending::EndedByInt20, "ended by INT 20h at " + at(cs, intAt));
            return;
        default:
            stop(Ending::UnsupportedInterrupt,
                 "INT " + hexByte(number) + " at " + at(cs, intAt) + " is not offered");
    }
}

void Machine::videoService() {
    const std::uint16_t ax = reg16(UC_X86_REG_AX);
    const auto function = static_cast<std::uint8_t>(ax >> 8);
    const auto mode = static_cast<std::uint8_t>(ax);
    const std::string where =
        at(reg16(UC_X86_REG_CS), static_cast<std::uint16_t>(reg16(UC_X86_REG_IP) - 2));
    if (function != 0x00) {
        stop(Ending::UnsupportedFunction,
             "INT 10h function " + hexByte(function) + " at " + where + " is not offered");
        return;
    }
    if (mode != kMode13h && mode != kTextMode3) {
        stop(Ending::UnsupportedFunction, "INT 10h set video mode " + hexByte(mode) + " at " +
                                              where + ": only 13h and 03h are offered");
        return;
    }
    result_.videoModes.push_back(mode);
    if (mode == kMode13h) std::memset(video_.get(), 0, kSegmentBytes);
    // The BIOS loads its own palette with every mode; what the program loaded before is gone.
    dacWritten_.reset();
    // AX is left as it was: a viewer that ends with MOV AH,4Ch after mode 3 returns 3.
}

void Machine::keyboardService() {
    const auto function = static_cast<std::uint8_t>(reg16(UC_X86_REG_AX) >> 8);
    if (function != 0x00) {
        stop(Ending::UnsupportedFunction,
             "INT 16h function " + hexByte(function) + " at " +
                 at(reg16(UC_X86_REG_CS), static_cast<std::uint16_t>(reg16(UC_X86_REG_IP) - 2)) +
                 " is not offered");
        return;
    }
    if (result_.keyWaits++ == 0) {
        captureScreen();
        result_.modesBeforeKeyWait = result_.videoModes.size();
    }
    setReg16(UC_X86_REG_AX, kKeyAnswer);
}

void Machine::captureScreen() {
    std::memcpy(result_.screen.data(), video_.get(), kScreenBytes);
    result_.dac = dac_;
    result_.coloursLoaded = 0;
    for (std::size_t colour = 0; colour < 256; ++colour)
        if (dacWritten_[colour * 3] && dacWritten_[colour * 3 + 1] && dacWritten_[colour * 3 + 2])
            ++result_.coloursLoaded;
}

void Machine::dosService() {
    const std::uint16_t ax = reg16(UC_X86_REG_AX);
    const auto function = static_cast<std::uint8_t>(ax >> 8);
    const std::string where =
        at(reg16(UC_X86_REG_CS), static_cast<std::uint16_t>(reg16(UC_X86_REG_IP) - 2));
    if (function != 0x4C) {
        stop(Ending::UnsupportedFunction,
             "INT 21h function " + hexByte(function) + " at " + where + " is not offered");
        return;
    }
    result_.returnCode = static_cast<std::uint8_t>(ax);
    stop(Ending::Exited, "ended by INT 21h/4Ch at " + where + " with return code " +
                             std::to_string(result_.returnCode));
}

void Machine::onOut(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    // A word OUT reaches port and port+1, as on the real bus.
    for (int byte = 0; byte < size && !machine.stopped_; ++byte)
        machine.portWrite(port + static_cast<std::uint32_t>(byte),
                          static_cast<std::uint8_t>(value >> (8 * byte)));
}

void Machine::portWrite(std::uint32_t port, std::uint8_t value) {
    if (port == kDacWriteIndexPort) {
        ++result_.dacIndexWrites;
        dacIndex_ = value;
        dacComponent_ = 0;
        dacIndexChosen_ = true;
    } else if (port == kDacDataPort) {
        ++result_.dacDataWrites;
        if (!dacIndexChosen_) ++result_.dacWritesUnindexed;
        const std::size_t slot = std::size_t{dacIndex_} * 3 + dacComponent_;
        dac_[slot] = value & 0x3F;  // the DAC keeps 6 bits per component
        dacWritten_.set(slot);
        if (++dacComponent_ == 3) {
            dacComponent_ = 0;
            ++dacIndex_;  // wraps from 255 to 0 like the hardware's 8-bit index
        }
    } else {
        stop(Ending::UnsupportedPort, "OUT to port " + hex(port, 4) + "h (value " + hexByte(value) +
                                          ") " + location() +
                                          ": only the DAC ports 3C8h and 3C9h are offered");
    }
}

std::uint32_t Machine::onIn(uc_engine*, std::uint32_t port, int, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    machine.stop(Ending::PortRead, "IN from port " + hex(port, 4) + "h " + machine.location() +
                                       ": no port can be read");
    return 0xFF;  // what an empty bus answers
}

bool Machine::onInvalidMemory(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                              std::int64_t, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    const char* access = "access";
    switch (type) {
        case UC_MEM_READ_UNMAPPED:
        case UC_MEM_READ_PROT:
            access = "read";
            break;
        case UC_MEM_WRITE_UNMAPPED:
        case UC_MEM_WRITE_PROT:
            access = "write";
            break;
        case UC_MEM_FETCH_UNMAPPED:
        case UC_MEM_FETCH_PROT:
            access = "instruction fetch";
            break;
        default:
            break;
    }
    std::string diagnosis = std::string(access) + " of " + std::to_string(size) +
                            (size == 1 ? " byte" : " bytes") + " at linear address " +
                            hex(static_cast<unsigned>(address), 5) +
                            "h, outside the program's segment " + hex(kProgramSegment, 4) +
                            "h and the screen at " + hex(kVideoSegment, 4) + "h";
    if (type != UC_MEM_FETCH_UNMAPPED && type != UC_MEM_FETCH_PROT)
        diagnosis += " (" + machine.location() + ")";
    else if (machine.traced_)
        // Unicorn drops a whole block whose translation fails, so the last instruction executed
        // may lie some way before the one that ran out of memory.
        diagnosis +=
            " (the last instruction executed was at " + at(machine.lastCs_, machine.lastIp_) + ")";
    machine.stop(Ending::MemoryViolation, std::move(diagnosis));
    return false;
}

bool Machine::onInvalidInstruction(uc_engine*, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    const std::uint16_t cs = machine.reg16(UC_X86_REG_CS);
    const std::uint16_t ip = machine.reg16(UC_X86_REG_IP);
    std::string bytes;
    for (std::uint16_t i = 0; i < 3; ++i)
        if (const auto byte = machine.peek((std::uint32_t{cs} << 4) + std::uint16_t(ip + i)))
            bytes += " " + hex(*byte, 2);
    machine.stop(Ending::InvalidOpcode,
                 "invalid opcode at " + at(cs, ip) + " (bytes" + bytes + ")");
    return false;
}

}  // namespace

std::string_view endingName(Ending ending) {
    switch (ending) {
        case Ending::Exited:
            return "exited";
        case Ending::EndedByInt20:
            return "ended by INT 20h";
        case Ending::UnsupportedInterrupt:
            return "unsupported interrupt";
        case Ending::UnsupportedFunction:
            return "unsupported function";
        case Ending::UnsupportedPort:
            return "unsupported port";
        case Ending::PortRead:
            return "port read";
        case Ending::InvalidOpcode:
            return "invalid opcode";
        case Ending::CpuException:
            return "CPU exception";
        case Ending::MemoryViolation:
            return "memory violation";
        case Ending::Halted:
            return "halted";
        case Ending::BlockBudgetExhausted:
            return "block budget exhausted";
        case Ending::TimeBudgetExhausted:
            return "time budget exhausted";
        case Ending::FileTooLarge:
            return "file too large";
        case Ending::EngineError:
            return "engine error";
    }
    return "unknown";
}

RunResult runViewer(std::span<const std::uint8_t> comFile, const RunLimits& limits) {
    RunResult result;
    Machine(limits, result, limits.hookEveryInstruction ? Watch::EveryInstruction : Watch::Blocks)
        .run(comFile);
    // The program sees nothing that could differ between runs, so a repeat stops at the same
    // place; traced, it can say which instruction it was, and with the hook on every
    // instruction it counts what the block count could not.
    const bool locate = result.ending == Ending::UnsupportedPort ||
                        result.ending == Ending::PortRead ||
                        result.ending == Ending::MemoryViolation;
    const bool recount = limits.countInstructions && !result.instructionsExecuted;
    if (locate || recount) {
        RunResult repeated;
        Machine(limits, repeated, locate ? Watch::Traced : Watch::EveryInstruction).run(comFile);
        if (repeated.ending == result.ending) {
            if (locate) result.diagnosis = std::move(repeated.diagnosis);
            if (recount) {
                result.instructionsExecuted = repeated.instructionsExecuted;
                result.counting = repeated.counting;
            }
        }
    }
    return result;
}

std::string whyNotViewer(const RunResult& result) {
    if (result.ending != Ending::Exited) return result.diagnosis;
    std::string modes;
    for (const std::uint8_t mode : result.videoModes)
        modes += (modes.empty() ? "" : ", ") + hexByte(mode);
    if (result.videoModes != std::vector<std::uint8_t>{kMode13h, kTextMode3})
        return "set video modes [" + modes + "]; a viewer sets 13h, then 03h before it ends";
    if (result.keyWaits == 0) return "never waited for a key";
    if (result.modesBeforeKeyWait != 1)
        return "waited for a key with video modes [" + modes + "] " +
               (result.modesBeforeKeyWait == 0 ? "not yet set" : "already both set");
    if (result.dacWritesUnindexed != 0)
        return "wrote " + std::to_string(result.dacWritesUnindexed) +
               " DAC values before choosing a DAC index";
    if (result.coloursLoaded != 256)
        return "had loaded " + std::to_string(result.coloursLoaded) +
               " of 256 colours after mode 13h when it waited for a key";
    return {};
}

std::vector<std::uint8_t> rawImage(const RunResult& result) {
    std::vector<std::uint8_t> raw;
    raw.reserve(kRawImageBytes);
    raw.insert(raw.end(), result.dac.begin(), result.dac.end());
    raw.insert(raw.end(), result.screen.begin(), result.screen.end());
    return raw;
}

}  // namespace lumacoil::pc
