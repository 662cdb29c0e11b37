// HOLD.COM, a helper of the DOS test stage: runs a program with less memory free and ends
// with the program's exit code.
//
//   HOLD <bytes> <program> [arguments]   leaves about <bytes> free beside the program's 64 KB
//   HOLD T <program> [arguments]         holds nothing, and prints the run's time on the DOS
//                                        clock (the emulated time, in DOSBox) in hundredths
//   HOLD B<n> <program> [arguments]      Ctrl-C at the program's n-th DOS call once it has
//                                        taken INT 23h over (see dos_call_hook.S)
//   HOLD D<n> <program> [arguments]      a critical error, drive not ready, at that call
// It ends with 249 when the program ended with INT 23h or INT 24h other than it found them.
#include <array>
#include <cstdint>
#include <string>

#include "dos/command_line.hpp"
#include "dos/dos_host.hpp"
#include "dos/dos_host_rules.hpp"
#include "dos/freestanding/dos_call.hpp"
#include "dos/freestanding/program_main.hpp"

extern "C" {
void lumacoil_test_dos_call_hook();
extern std::uint16_t lumacoil_test_hook_next[2];
extern std::uint16_t lumacoil_test_hook_break_offset;
extern std::uint16_t lumacoil_test_hook_break_segment;
extern std::uint16_t lumacoil_test_hook_countdown;
extern std::uint8_t lumacoil_test_hook_mode;
extern std::uint16_t lumacoil_test_hook_critical_offset;
extern std::uint16_t lumacoil_test_hook_critical_segment;
extern volatile std::uint8_t lumacoil_test_hook_vectors_left;
}

namespace lumacoil::dos {
namespace {

constexpr int kVectorsNotRestored = 249;

struct Vector {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    bool operator==(const Vector&) const = default;
};

Vector vector(std::uint8_t number) {
    DosRegisters get;
    get.ax = static_cast<std::uint16_t>(0x3500 | number);
    lumacoil_dos_call(&get);
    return {get.es, get.bx};
}

void setVector(std::uint8_t number, Vector to) {
    DosRegisters set;
    set.ax = static_cast<std::uint16_t>(0x2500 | number);
    set.ds = to.segment;
    set.dx = to.offset;
    lumacoil_dos_call(&set);
}

constexpr std::uint32_t kChildParagraphs = 0x1000 + 0x40;  // its 64 KB and an environment

struct ExecBlock {
    std::uint16_t environment = 0;  // a copy of ours
    std::uint16_t tailOffset = 0, tailSegment = 0;
    std::uint16_t fcb1Offset = 0, fcb1Segment = 0;
    std::uint16_t fcb2Offset = 0, fcb2Segment = 0;
};

std::uint16_t segmentOf(const void* pointer) {
    return farAddress(lumacoil_program_segment,
                      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer))).segment;
}
std::uint16_t offsetOf(const void* pointer) {
    return farAddress(lumacoil_program_segment,
                      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer))).offset;
}

std::uint32_t decimal(const std::string& text) {
    std::uint32_t value = 0;
    for (char c : text) value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// Takes all free memory but `bytes` and the child's share; the held block's segment, or 0.
std::uint16_t holdAllBut(std::uint32_t bytes) {
    DosRegisters ask;
    ask.ax = 0x4800;
    ask.bx = 0xFFFF;
    lumacoil_dos_call(&ask);
    const std::uint32_t keep = kChildParagraphs + (bytes + 15) / 16;
    if (ask.bx <= keep) return 0;
    DosRegisters take;
    take.ax = 0x4800;
    take.bx = static_cast<std::uint16_t>(ask.bx - keep);
    lumacoil_dos_call(&take);
    return take.carry != 0 ? 0 : take.ax;
}

int runChild(const std::string& program, const std::string& arguments) {
    const AsciizName name = asciizName(program);
    std::array<std::uint8_t, 128> tail{};
    tail[0] = static_cast<std::uint8_t>(arguments.size() + 1);
    tail[1] = ' ';
    for (std::size_t i = 0; i < arguments.size() && i < 125; ++i) tail[i + 2] = static_cast<std::uint8_t>(arguments[i]);
    tail[arguments.size() + 2] = '\r';
    static std::array<std::uint8_t, 16> emptyFcb{};
    ExecBlock block;
    block.tailOffset = offsetOf(tail.data());
    block.tailSegment = segmentOf(tail.data());
    block.fcb1Offset = block.fcb2Offset = offsetOf(emptyFcb.data());
    block.fcb1Segment = block.fcb2Segment = segmentOf(emptyFcb.data());
    DosRegisters exec;
    exec.ax = 0x4B00;
    exec.ds = segmentOf(name.data());
    exec.dx = offsetOf(name.data());
    exec.es = segmentOf(&block);
    exec.bx = offsetOf(&block);
    lumacoil_dos_call(&exec);
    if (exec.carry != 0) return 250;  // the program could not be started
    DosRegisters result;
    result.ax = 0x4D00;
    lumacoil_dos_call(&result);
    return result.ax & 0xFF;
}

// The DOS clock in hundredths of a second since midnight (INT 21h, AH = 2Ch).
std::uint32_t hundredthsOfDay() {
    DosRegisters time;
    time.ax = 0x2C00;
    lumacoil_dos_call(&time);
    const std::uint32_t hours = time.cx >> 8, minutes = time.cx & 0xFF;
    const std::uint32_t seconds = time.dx >> 8, hundredths = time.dx & 0xFF;
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

void printLine(const std::string& text) {
    const std::string line = text + "\r\n";
    DosRegisters write;
    write.ax = 0x4000;
    write.bx = 1;
    write.cx = static_cast<std::uint16_t>(line.size());
    write.ds = segmentOf(line.data());
    write.dx = offsetOf(line.data());
    lumacoil_dos_call(&write);
}

}  // namespace

int programMain() {
    const DosHost host;
    const std::string tail = host.commandTail();
    const std::string leave = commandArgument(tail, 1);
    const std::string program = commandArgument(tail, 2);
    std::string arguments;
    for (int n = 3; !commandArgument(tail, n).empty(); ++n) {
        if (!arguments.empty()) arguments += ' ';
        arguments += commandArgument(tail, n);
    }
    const bool timed = leave == "T";
    const bool hooked = !leave.empty() && (leave[0] == 'B' || leave[0] == 'D');
    const std::uint16_t held = timed || hooked ? 0 : holdAllBut(decimal(leave));
    const Vector breakVector = vector(0x23), criticalVector = vector(0x24), dosVector = vector(0x21);
    lumacoil_test_hook_next[0] = dosVector.offset;
    lumacoil_test_hook_next[1] = dosVector.segment;
    lumacoil_test_hook_break_offset = breakVector.offset;
    lumacoil_test_hook_break_segment = breakVector.segment;
    lumacoil_test_hook_critical_offset = criticalVector.offset;
    lumacoil_test_hook_critical_segment = criticalVector.segment;
    if (hooked) {
        lumacoil_test_hook_countdown = static_cast<std::uint16_t>(decimal(leave.substr(1)));
        lumacoil_test_hook_mode = leave[0] == 'B' ? 1 : 2;
    }
    const auto hook = reinterpret_cast<std::uintptr_t>(lumacoil_test_dos_call_hook);
    setVector(0x21, {lumacoil_program_segment, static_cast<std::uint16_t>(hook)});
    const std::uint32_t start = hundredthsOfDay();
    int code = runChild(program, arguments);
    setVector(0x21, dosVector);
    if (lumacoil_test_hook_vectors_left != 0) code = kVectorsNotRestored;
    if (timed) {
        const std::uint32_t day = 24u * 60 * 60 * 100;
        printLine("time: " + std::to_string((hundredthsOfDay() + day - start) % day) + " hundredths");
    }
    if (held != 0) {
        DosRegisters release;
        release.ax = 0x4900;
        release.es = held;
        lumacoil_dos_call(&release);
    }
    return code;
}

}  // namespace lumacoil::dos
