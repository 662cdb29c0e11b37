// The PC that a picture viewer .COM program needs, and nothing more.
//
// runViewer loads a .COM image the way DOS does (PSP at offset 0, program at 100h, one 64 KB
// segment) and runs it on Unicorn in 16-bit real mode. The machine answers exactly the services
// a viewer uses: INT 10h AH=0 (mode 13h / mode 3), the VGA DAC write ports 3C8h/3C9h, INT 16h
// AH=0 (a key is waiting: this is the moment the user sees the picture, so the screen and DAC
// are captured) and INT 21h AH=4Ch. Everything else stops the run with a diagnosis: a viewer
// that strays outside that list would not behave the same on every real PC, so it counts as
// broken rather than being emulated more generously.
//
// The pieces: pc/machine (Unicorn, its hooks and the budgets), pc/pc_services (the DAC, BIOS
// and DOS as plain state), pc/block_counting (instructions counted by block), pc/viewer_verdict
// (whether the run is what a viewer does) and pc/isolated_run (the run in a child process
// with limits, so that a fault of the engine cannot take the caller down).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumacoil::pc {

inline constexpr std::size_t kScreenWidth = 320;
inline constexpr std::size_t kScreenHeight = 200;
inline constexpr std::size_t kScreenBytes = kScreenWidth * kScreenHeight;  // 64,000
inline constexpr std::size_t kDacBytes = 256 * 3;                          // r,g,b per colour
inline constexpr std::size_t kRawImageBytes = kDacBytes + kScreenBytes;    // 64,768

// DOS loads a .COM at offset 100h of one segment, so the file can fill the rest of it.
inline constexpr std::size_t kMaxComFileSize = 0x10000 - 0x100;  // 65,280
inline constexpr std::uint16_t kProgramSegment = 0x1000;
inline constexpr std::uint16_t kVideoSegment = 0xA000;
// What INT 16h AH=0 answers: scan code and ASCII of Enter.
inline constexpr std::uint16_t kKeyAnswer = 0x1C0D;

inline constexpr std::uint8_t kMode13h = 0x13;
inline constexpr std::uint8_t kTextMode3 = 0x03;

enum class Ending : std::uint8_t {
    Exited,                // INT 21h AH=4Ch; the only way a viewer is meant to end
    EndedByInt20,          // INT 20h, also reached by a RET to the PSP: no return code
    UnsupportedInterrupt,  // an INT n other than 10h, 16h, 21h (and 20h)
    UnsupportedFunction,   // INT 10h/16h/21h with a function (or video mode) not offered
    UnsupportedPort,       // OUT to a port other than 3C8h/3C9h
    PortRead,              // any IN
    InvalidOpcode,
    CpuException,     // divide error and the like
    MemoryViolation,  // outside the program's segment and the A000h segment
    Halted,           // HLT: nothing would ever wake the machine
    BlockBudgetExhausted,
    TimeBudgetExhausted,
    FileTooLarge,
    EngineError,  // Unicorn refused something; a fault of this machine, not the program
    // An instruction the engine is known to crash on (a move to or from a debug register),
    // stopped before it ran.
    UnsafeInstruction,
    ProtectedModeSwitch,  // a move to a control register or LMSW, stopped before it ran
    RanPastTheEnd,        // ran code past the file's end that the program never wrote
    // The engine itself failed (a crash, or the memory or CPU-time limit of the child process
    // the run was isolated in); see isolated_run.hpp.
    EmulatorFailed,
};

// A short fixed name for each ending, e.g. "exited", "memory violation".
std::string_view endingName(Ending ending);

struct RunLimits {
    // A block is a straight run of instructions as Unicorn executes them; every iteration of a
    // REP string instruction is a block of its own. Counting blocks is much cheaper than
    // counting instructions. A real viewer needs a few million at most.
    std::uint64_t maxBlocks = 20'000'000;
    std::chrono::milliseconds maxTime{8'000};
    // Exact instruction counting. Each block's instructions are counted once from its bytes and
    // then added whenever the block runs, which costs little; a run stopped inside a block, or
    // a block abandoned because it wrote over itself, has the instructions that did not run
    // taken off again. Where even that cannot be exact (an instruction no decoder knows, that
    // did not stop the run) the count is left empty: the program is never run twice.
    bool countInstructions = false;
    // With countInstructions: count with the hook on every instruction from the start. The slow
    // way, and the one the block count must always agree with.
    bool hookEveryInstruction = false;
};

// How RunResult::instructionsExecuted was counted.
enum class Counting : std::uint8_t {
    None,               // not asked for
    ByBlock,            // the cheap way of RunLimits::countInstructions
    ByInstructionHook,  // RunLimits::hookEveryInstruction
};

// Consecutive mode sets of one mode, e.g. 13h x 1,000,000.
struct ModeRun {
    std::uint8_t mode = 0;
    std::uint64_t count = 0;
};
// A run keeps at most this many ModeRuns, so that what a program does to the video mode costs
// bounded memory and gives a bounded report.
inline constexpr std::size_t kMaxModeRuns = 16;

struct RunResult {
    Ending ending = Ending::EngineError;
    std::string diagnosis;        // one line for a human, e.g. "INT 21h function 09h at 1000:0104"
    std::uint8_t returnCode = 0;  // AL at INT 21h/4Ch; 0 for every other ending

    // The mode sets through INT 10h, in order, as runs of one mode; videoModesCut when there
    // were more than kMaxModeRuns runs (the first ones are kept).
    std::vector<ModeRun> videoModes;
    std::uint64_t videoModeSets = 0;
    bool videoModesCut = false;
    // The screen (64,000 bytes at A000:0000) and the DAC (256 r,g,b values of 6 bits, as the
    // DAC keeps them) as they were when the program first waited for a key; a program that
    // never waited leaves them as they were when the run stopped.
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(kScreenBytes);
    std::array<std::uint8_t, kDacBytes> dac{};
    // DAC entries whose r, g and b were all written since the last mode set (a BIOS mode set
    // loads its own palette), counted when the program first waited for a key (or at the end).
    unsigned coloursLoaded = 0;
    std::size_t dacIndexWrites = 0;      // values written to port 3C8h
    std::size_t dacDataWrites = 0;       // values written to port 3C9h
    std::size_t dacWritesUnindexed = 0;  // data written before any index was chosen
    unsigned keyWaits = 0;
    std::uint64_t modesBeforeKeyWait = 0;  // mode sets before the first key wait

    // Reads of memory that nobody wrote: in the program's segment, neither the loaded file nor
    // the PSP nor the word DOS puts on the stack, and not written by the program before. On a
    // real PC that memory holds whatever was there, so what the program makes of it is
    // garbage. Counted once per byte; the first one by its offset in the segment.
    std::uint32_t programEnd = 0;  // the offset past the file's last byte, 100h + its size
    std::uint64_t unwrittenBytesRead = 0;
    std::uint16_t firstUnwrittenRead = 0;
    bool readFileEnd = false;  // among them the byte right after the file: it looks cut short

    std::uint64_t blocksExecuted = 0;
    std::optional<std::uint64_t> instructionsExecuted;  // with RunLimits::countInstructions
    Counting counting = Counting::None;
    std::chrono::microseconds elapsed{0};
};

// Runs one .COM image (the file's bytes) to its end, once. Never throws for anything the
// program does; each call uses its own engine, so calls on different threads do not
// interfere. A fault of the engine itself would end the calling process: a caller that runs
// programs from anywhere uses runViewerIsolated (isolated_run.hpp).
[[nodiscard]] RunResult runViewer(std::span<const std::uint8_t> comFile, const RunLimits& limits = {});

// The screen as PIXCOM reads it: the 768 DAC values, then the 64,000 pixel bytes.
std::vector<std::uint8_t> rawImage(const RunResult& result);

}  // namespace lumacoil::pc

// Whether a run is what a viewer does (whyNotViewer, behavedAsViewer) lives beside it.
#include "pc/viewer_verdict.hpp"
