#include "pc/machine.hpp"

#include <algorithm>
#include <cstring>

namespace lumacoil::pc {

namespace {

constexpr std::uint32_t kSegmentBytes = 0x10000;
constexpr std::uint32_t kProgramBase = std::uint32_t{kProgramSegment} << 4;
constexpr std::uint32_t kVideoBase = std::uint32_t{kVideoSegment} << 4;
constexpr std::uint16_t kEntryOffset = 0x100;
// DOS starts a .COM with SP = FFFEh and a zero word there: the stack it set up.
constexpr std::uint16_t kInitialStack = 0xFFFE;
// Reading the clock costs about as much as a short block; every 1 K blocks keeps a program
// whose blocks are slow (code that rewrites itself is translated again each time) close to its
// budget.
constexpr std::uint64_t kClockCheckInterval = 1U << 10;
// uc_emu_start stops when it reaches this address; a real-mode PC cannot (its top is 10FFEFh).
constexpr std::uint64_t kUnreachableAddress = 0xFFFF'FFFFU;
// An x86 instruction, prefixes included, is at most 15 bytes long.
constexpr std::size_t kLongestInstruction = 15;
// The most bytes one memory access of an x86 instruction covers (an SSE operand).
constexpr std::uint32_t kWidestAccess = 16;

// Where the opcode of `instruction` begins, after any segment, size, lock or repeat prefixes.
std::size_t opcodeStart(std::span<const std::uint8_t> instruction) {
    std::size_t at = 0;
    while (at < instruction.size() &&
           (instruction[at] == 0x26 || instruction[at] == 0x2E || instruction[at] == 0x36 ||
            instruction[at] == 0x3E || instruction[at] == 0x64 || instruction[at] == 0x65 ||
            instruction[at] == 0x66 || instruction[at] == 0x67 || instruction[at] == 0xF0 ||
            instruction[at] == 0xF2 || instruction[at] == 0xF3))
        ++at;
    return at;
}

// Whether `instruction` is INT `number` (or INT 3's one-byte form), after any prefixes: the
// CPU ignores a segment, size, lock or repeat prefix on INT, and so does the program's run.
bool isInterruptInstruction(std::span<const std::uint8_t> instruction, std::uint32_t number) {
    const std::size_t at = opcodeStart(instruction);
    if (at < instruction.size() && instruction[at] == 0xCC) return number == 3;
    return at + 1 < instruction.size() && instruction[at] == 0xCD && instruction[at + 1] == number;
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

}  // namespace

Machine::Machine(const RunLimits& limits, RunResult& result, volatile RunProgress* progress)
    : limits_(limits),
      maxBlocks_(limits.maxBlocks),
      result_(result),
      progress_(progress),
      program_(std::make_unique<std::uint8_t[]>(kSegmentBytes + kSpareBytes)),
      video_(std::make_unique<std::uint8_t[]>(kSegmentBytes + kSpareBytes)),
      services_(std::span(video_.get(), kSegmentBytes), result) {}

Machine::~Machine() {
    if (uc_ == nullptr) return;
    // Unicorn 2.0.1 keeps a bitmap for every code page the program wrote to and frees it
    // only when that page's translations are dropped, which uc_close does not do.
    // Nothing is left to report to once the run has ended: a failure here could only keep
    // memory until the process ends, which for an isolated run is at once.
    static_cast<void>(uc_ctl_remove_cache(uc_, kProgramBase, kProgramBase + kSegmentBytes));
    static_cast<void>(uc_ctl_remove_cache(uc_, kVideoBase, kVideoBase + kSegmentBytes));
    static_cast<void>(uc_close(uc_));
}

bool Machine::check(uc_err error, const char* what) {
    if (error == UC_ERR_OK) return true;
    stop(Ending::EngineError, std::string("Unicorn ") + what + ": " + uc_strerror(error));
    return false;
}

void Machine::stop(Ending ending, std::string diagnosis) {
    // Only the first cause counts: what the machine still sees before it has stopped is a
    // consequence, not news.
    if (stopped_) return;
    stopped_ = true;
    result_.ending = ending;
    result_.diagnosis = std::move(diagnosis);
    // An engine that cannot be stopped would run on past the cause it was stopped for; the
    // isolated run's wall time ends it, and the verdict says the engine failed.
    if (uc_ != nullptr) {
        if (const uc_err error = uc_emu_stop(uc_); error != UC_ERR_OK) {
            result_.ending = Ending::EngineError;
            result_.diagnosis = std::string("Unicorn stop: ") + uc_strerror(error) + ", after: " +
                                result_.diagnosis;
        }
    }
}

void Machine::stopHere(Ending ending, std::string diagnosis) {
    if (stopped_) return;
    // Unicorn keeps IP exact in its hooks: the instructions of the block after it never run.
    counter_.stoppedAt((std::uint64_t{cs()} << 4) + ip());
    stop(ending, std::move(diagnosis));
}

std::uint16_t Machine::reg16(int reg) {
    std::uint64_t value = 0;  // wide and zeroed: Unicorn writes only the register's own width
    // A register that cannot be read stops the run as the engine's failure: a diagnosis or a
    // service call made from a made-up value would be the program's fault in the report.
    if (!check(uc_reg_read(uc_, reg, &value), "read register")) return 0;
    return static_cast<std::uint16_t>(value);
}

bool Machine::setReg16(int reg, std::uint16_t value) {
    std::uint64_t wide = value;
    return check(uc_reg_write(uc_, reg, &wide), "write register");
}

std::span<const std::uint8_t> Machine::memoryAt(std::uint64_t linear, std::size_t length) const {
    // Nearly every block lies in the program's segment: that case first, with no loop.
    if (length <= kSegmentBytes && linear - kProgramBase <= kSegmentBytes - length)
        return {program_.get() + (linear - kProgramBase), length};
    for (const auto& [base, bytes] : {std::pair{kProgramBase, program_.get()},
                                      std::pair{kVideoBase, video_.get()}}) {
        if (linear >= base && linear < base + kSegmentBytes) {
            const std::size_t offset = linear - base;
            return {bytes + offset, std::min<std::size_t>(length, kSegmentBytes - offset)};
        }
    }
    return {};
}

std::string Machine::linearAt(std::uint64_t linear) const {
    for (const auto& [segment, base] :
         {std::pair{kProgramSegment, kProgramBase}, std::pair{kVideoSegment, kVideoBase}})
        if (linear >= base && linear < base + kSegmentBytes)
            return segmentOffset(segment, static_cast<std::uint16_t>(linear - base));
    return "linear address " + hexDigits(static_cast<unsigned>(linear), 5) + "h";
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
    if (!comFile.empty()) std::memcpy(&program_[kEntryOffset], comFile.data(), comFile.size());
    // The zero word at SS:FFFE (the return address to PSP:0000) is already there, unless the
    // file reaches that far; then it is the file's own bytes, as under DOS.
    result_.programEnd = static_cast<std::uint32_t>(kEntryOffset + comFile.size());
    watchFrom_ = result_.programEnd;
    watchTo_ = std::max<std::uint32_t>(watchFrom_, kInitialStack);

    if (!check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "open")) return false;
    if (!check(uc_mem_map_ptr(uc_, kProgramBase, kSegmentBytes, UC_PROT_ALL, program_.get()),
               "map program segment") ||
        !check(uc_mem_map_ptr(uc_, kVideoBase, kSegmentBytes, UC_PROT_ALL, video_.get()),
               "map video segment") ||
        !addHooks())
        return false;

    // Registers as DOS leaves them for a .COM. AX = 0 matters: a viewer sets its mode with
    // only MOV AL,13h and counts on AH being 0. Flags: only IF and the always-one bit 1, so
    // the direction flag is clear.
    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        if (!setReg16(segment, kProgramSegment)) return false;
    for (int reg : {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                    UC_X86_REG_DI, UC_X86_REG_BP})
        if (!setReg16(reg, 0)) return false;
    return setReg16(UC_X86_REG_SP, kInitialStack) && setReg16(UC_X86_REG_FLAGS, 0x0202);
}

bool Machine::addHooks() {
    uc_hook hook = 0;
    auto* self = static_cast<void*>(this);
    auto add = [&](int type, auto callback, const char* what, std::uint64_t begin = 1,
                   std::uint64_t end = 0) {
        return check(uc_hook_add(uc_, &hook, type, reinterpret_cast<void*>(callback), self, begin,
                                 end),
                     what);
    };
    if (!add(UC_HOOK_INTR, &onInterrupt, "hook interrupts") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onOut), self, 1, 0,
                           UC_X86_INS_OUT),
               "hook OUT") ||
        !check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onIn), self, 1, 0,
                           UC_X86_INS_IN),
               "hook IN") ||
        !add(UC_HOOK_MEM_INVALID, &onInvalidMemory, "hook memory") ||
        !add(UC_HOOK_INSN_INVALID, &onInvalidInstruction, "hook invalid instructions") ||
        !add(UC_HOOK_BLOCK, &onBlock, "hook blocks"))
        return false;
    if (limits_.countInstructions && limits_.hookEveryInstruction &&
        !add(UC_HOOK_CODE, &onInstruction, "hook instructions"))
        return false;
    // Only the unwritten range is watched: the file, the PSP and the screen are read at full
    // speed. Unicorn matches a hook's range by an access's first byte, so the range starts
    // early enough for the widest access (a dword, a far pointer, an FPU or SSE operand) that
    // begins in the file and reaches past its end; the hooks count only the watched bytes.
    const std::uint64_t first = kProgramBase + watchFrom_ - (kWidestAccess - 1);
    const std::uint64_t last = kProgramBase + watchTo_ - 1;
    // A code hook costs only where its range lies: Unicorn decides when it translates.
    if (watchFrom_ < watchTo_ &&
        (!add(UC_HOOK_MEM_WRITE, &onWatchedWrite, "watch writes", first, last) ||
         !add(UC_HOOK_MEM_READ, &onWatchedRead, "watch reads", first, last) ||
         !add(UC_HOOK_CODE, &onUnwrittenCode, "watch code", kProgramBase + watchFrom_, last)))
        return false;
    return true;
}

void Machine::run(std::span<const std::uint8_t> comFile) {
    const auto start = std::chrono::steady_clock::now();
    // A day stands for "no limit": steady_clock's nanoseconds would overflow on larger ones.
    deadline_ = start + std::clamp(limits_.maxTime, std::chrono::milliseconds(0),
                                   std::chrono::milliseconds(std::chrono::hours(24)));
    if (comFile.size() > kMaxComFileSize) {
        stop(Ending::FileTooLarge, "the file is " + groupedNumber(comFile.size()) +
                                       " bytes; a .COM program holds at most " +
                                       groupedNumber(kMaxComFileSize));
    } else if (setUp(comFile)) {
        // uc_emu_start takes a linear address; CS is already set, so IP becomes 100h.
        const uc_err error =
            uc_emu_start(uc_, kProgramBase + kEntryOffset, kUnreachableAddress, 0, 0);
        if (!stopped_) endWithoutStop(error);
    }
    finish(start);
}

bool Machine::atLastBlockEnd() {
    // IP wraps within its segment: a block that ends the segment ends at offset 0.
    const std::uint64_t base = std::uint64_t{cs()} << 4;
    return counter_.lastEnd() > base &&
           static_cast<std::uint16_t>(counter_.lastEnd() - base) == ip();
}

void Machine::endWithoutStop(uc_err error) {
    // Every deliberate stop went through stop(); an OK here means the CPU went idle.
    const auto last = counter_.lastInstructionOfLastBlock();
    // Unicorn runs a prefixed HLT (even LOCK HLT, which a real CPU refuses) as a plain one.
    const auto halt = last ? memoryAt(*last, kLongestInstruction) : std::span<const std::uint8_t>{};
    const std::size_t opcode = opcodeStart(halt);
    if (!check(error, "run")) return;
    if (opcode < halt.size() && halt[opcode] == 0xF4 && atLastBlockEnd())
        stop(Ending::Halted, "HLT at " + linearAt(*last) + " with no interrupt to wake the CPU");
    else
        stop(Ending::EngineError, "Unicorn stopped at " + here() + " for no known reason");
}

void Machine::finish(std::chrono::steady_clock::time_point start) {
    if (result_.keyWaits == 0) services_.captureScreen();
    if (result_.ending != Ending::Exited) result_.returnCode = 0;
    result_.blocksExecuted = blocks_;
    if (limits_.countInstructions) {
        if (limits_.hookEveryInstruction) {
            result_.instructionsExecuted = hookedInstructions_;
            result_.counting = Counting::ByInstructionHook;
        } else if (counter_.exact() || result_.ending == Ending::FileTooLarge) {
            result_.instructionsExecuted = counter_.instructions();
            result_.counting = Counting::ByBlock;
        }
    }
    result_.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
}

void Machine::onBlock(uc_engine*, std::uint64_t address, std::uint32_t size, void* self) {
    static_cast<Machine*>(self)->block(address, size);
}

void Machine::block(std::uint64_t address, std::uint32_t size) {
    // Runs for every block, millions of times for a viewer: kept to a few compares.
    if (stopped_) return;
    if (progress_ != nullptr) progress_->blockAddress = static_cast<std::uint32_t>(address);
    const std::uint64_t blocks = ++blocks_;
    if (blocks > maxBlocks_ ||
        (blocks % kClockCheckInterval == 0 && std::chrono::steady_clock::now() > deadline_)) {
        stopForBudget(blocks);
        return;
    }
    const auto bytes = memoryAt(address, size);
    if (bytes.size() != size) {
        counter_.lose();  // a block Unicorn runs lies in mapped memory; this one does not
        return;
    }
    portAccesses_ = 0;
    const BlockFacts& facts = counter_.enter(address, bytes);
    if (facts.refusedAt) stopBeforeRefused(address + *facts.refusedAt, facts.refused);
}

void Machine::onUnwrittenCode(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    // Code past the end of the file that the program did not put there is whatever the
    // memory held: a file cut short, or no file at all.
    if (machine.stopped_ || machine.written_[address - kProgramBase]) return;
    machine.stopHere(Ending::RanPastTheEnd,
                     "ran code past the end of the program, at " + machine.linearAt(address) +
                         ", where nothing was written: the file is " +
                         (machine.result_.programEnd == kEntryOffset ? "empty" : "truncated"));
}

void Machine::stopForBudget(std::uint64_t blocks) {
    if (blocks > maxBlocks_)
        stop(Ending::BlockBudgetExhausted, "still running after " + std::to_string(maxBlocks_) +
                                               " code blocks (a loop that never ends?)");
    else
        stop(Ending::TimeBudgetExhausted, "still running after " +
                                              std::to_string(limits_.maxTime.count()) +
                                              " ms (a loop that never ends?)");
}

void Machine::stopBeforeRefused(std::uint64_t at, Refusal why) {
    // A block stopped in its hook runs none of its instructions.
    counter_.withdrawLast();
    if (why == Refusal::DebugRegisterMove)
        stop(Ending::UnsafeInstruction, "a move to or from a debug register (MOV DRn) at " +
                                            linearAt(at) +
                                            ": the emulator cannot run it, and no viewer needs it");
    else
        stop(Ending::ProtectedModeSwitch,
             "a switch to protected mode (MOV CRn or LMSW) at " + linearAt(at) +
                 " is not offered: a viewer runs in real mode");
}

void Machine::onInstruction(uc_engine*, std::uint64_t, std::uint32_t, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    // After a stop Unicorn may still announce the next instruction, which never runs.
    if (!machine.stopped_) ++machine.hookedInstructions_;
}

void Machine::onInterrupt(uc_engine*, std::uint32_t number, void* self) {
    static_cast<Machine*>(self)->interrupt(number);
}

void Machine::interrupt(std::uint32_t number) {
    if (stopped_) return;
    // Software interrupts and CPU exceptions arrive here alike. An INT instruction ends its
    // code block, and IP is then past it, at the block's end; a fault leaves IP on the
    // instruction that caused it, inside the block.
    const std::uint64_t linear = (std::uint64_t{cs()} << 4) + ip();
    if (atLastBlockEnd()) {
        if (const auto last = counter_.lastInstructionOfLastBlock()) {
            if (isInterruptInstruction(memoryAt(*last, kLongestInstruction), number)) {
                softwareInterrupt(number, *last);
                return;
            }
        }
    }
    if (number == 4) {
        // INTO traps after itself and does not end its block: the instructions after it in
        // the block, counted when it entered, never ran.
        if (const auto into = counter_.instructionEndingAt(linear)) {
            counter_.stoppedAt(*into);
            stop(Ending::CpuException, "CPU overflow (INTO) at " + linearAt(*into));
            return;
        }
    }
    stopHere(Ending::CpuException, "CPU " + cpuExceptionName(number) + " at " + here());
}

void Machine::softwareInterrupt(std::uint32_t number, std::uint64_t at) {
    const std::string where = linearAt(at);
    std::uint16_t ax = reg16(UC_X86_REG_AX);
    switch (number) {
        case 0x10:
            if (auto why = services_.video(ax, where)) stop(*why);
            return;
        case 0x16:
            if (auto why = services_.keyboard(ax, where))
                stop(*why);
            else
                static_cast<void>(setReg16(UC_X86_REG_AX, ax));  // a failure has stopped the run
            return;
        case 0x21:
            stop(services_.dos(ax, where));
            return;
        case 0x20:
            stop(Ending::EndedByInt20, "ended by INT 20h at " + where);
            return;
        case 0x03:
            stop(Ending::UnsupportedInterrupt, "INT 3 (breakpoint) at " + where);
            return;
        default:
            stop(Ending::UnsupportedInterrupt,
                 "INT " + hexByte(number) + " at " + where + " is not offered");
    }
}

std::optional<std::uint64_t> Machine::portInstruction() {
    // Unicorn's IP in a port hook is not always the instruction's; but the k-th port access of
    // a block is its k-th IN or OUT instruction, so the block's bytes tell.
    return counter_.portInstruction(++portAccesses_);
}

void Machine::portStop(std::optional<std::uint64_t> at, Ending ending, std::string diagnosis) {
    if (at) counter_.stoppedAt(*at);
    else counter_.lose();
    stop(ending, std::move(diagnosis));
}

void Machine::onOut(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    if (machine.stopped_) return;
    const auto at = machine.portInstruction();
    const std::string where = at ? machine.linearAt(*at) : "in the code block at " +
                                                              machine.linearAt(machine.counter_.lastStart());
    // A word OUT reaches port and port+1, as on the real bus.
    for (int byte = 0; byte < size && !machine.stopped_; ++byte)
        if (auto why = machine.services_.portWrite(port + static_cast<std::uint32_t>(byte),
                                                   static_cast<std::uint8_t>(value >> (8 * byte)),
                                                   where))
            machine.portStop(at, why->ending, why->diagnosis);
}

std::uint32_t Machine::onIn(uc_engine*, std::uint32_t port, int, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    if (machine.stopped_) return 0xFF;
    const auto at = machine.portInstruction();
    const std::string where = at ? machine.linearAt(*at) : "in the code block at " +
                                                              machine.linearAt(machine.counter_.lastStart());
    machine.portStop(at, Ending::PortRead,
                     "IN from port " + hexDigits(port, 4) + "h at " + where + ": no port can be read");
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
                            hexDigits(static_cast<unsigned>(address), 5) +
                            "h, outside the program's segment " + hexDigits(kProgramSegment, 4) +
                            "h and the screen at " + hexDigits(kVideoSegment, 4) + "h";
    if (type != UC_MEM_FETCH_UNMAPPED && type != UC_MEM_FETCH_PROT) {
        diagnosis += " (at " + machine.here() + ")";
        machine.stopHere(Ending::MemoryViolation, std::move(diagnosis));
    } else {
        // The fetch fails before a new block runs; the block before ran to its end.
        if (const auto last = machine.counter_.lastInstructionOfLastBlock())
            diagnosis += " (the last instruction executed was at " + machine.linearAt(*last) + ")";
        machine.stop(Ending::MemoryViolation, std::move(diagnosis));
    }
    return false;
}

bool Machine::onInvalidInstruction(uc_engine*, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    const std::uint64_t linear = (std::uint64_t{machine.cs()} << 4) + machine.ip();
    const auto bytes = machine.memoryAt(linear, 3);
    // Unicorn reports INT 06h, the software interrupt, as the invalid-opcode exception it
    // shares its number with; IP is on the instruction either way, so its bytes tell.
    if (bytes.size() >= 2 && bytes[0] == 0xCD && bytes[1] == 0x06) {
        machine.stopHere(Ending::UnsupportedInterrupt,
                         "INT 06h at " + machine.here() + " is not offered");
        return false;
    }
    std::string listed;
    for (const std::uint8_t byte : bytes) listed += " " + hexDigits(byte, 2);
    machine.stopHere(Ending::InvalidOpcode,
                     "invalid opcode at " + machine.here() + " (bytes" + listed + ")");
    return false;
}

void Machine::onWatchedWrite(uc_engine*, uc_mem_type, std::uint64_t address, int size,
                             std::int64_t, void* self) {
    auto& machine = *static_cast<Machine*>(self);
    for (std::uint64_t at = address; at < address + static_cast<std::uint64_t>(size); ++at)
        if (at - kProgramBase < kSegmentBytes) machine.written_.set(at - kProgramBase);
}

void Machine::onWatchedRead(uc_engine*, uc_mem_type, std::uint64_t address, int size,
                            std::int64_t, void* self) {
    static_cast<Machine*>(self)->watchedRead(address, size);
}

void Machine::watchedRead(std::uint64_t address, int size) {
    for (std::uint64_t at = address; at < address + static_cast<std::uint64_t>(size); ++at) {
        const std::uint64_t offset = at - kProgramBase;
        if (offset < watchFrom_ || offset >= watchTo_ || written_[offset] ||
            readUnwritten_[offset])
            continue;
        readUnwritten_.set(offset);
        if (result_.unwrittenBytesRead++ == 0)
            result_.firstUnwrittenRead = static_cast<std::uint16_t>(offset);
        if (offset == result_.programEnd) result_.readFileEnd = true;
    }
}

}  // namespace lumacoil::pc
