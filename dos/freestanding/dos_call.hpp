// The register block of one INT 21h call, as start.S's lumacoil_dos_call loads and stores it.
#pragma once

#include <cstdint>

namespace lumacoil::dos {

struct DosRegisters {
    std::uint16_t ax = 0;  // offset 0
    std::uint16_t bx = 0;  // 2
    std::uint16_t cx = 0;  // 4
    std::uint16_t dx = 0;  // 6
    std::uint16_t si = 0;  // 8
    std::uint16_t di = 0;  // 10
    std::uint16_t ds = 0;  // 12
    std::uint16_t es = 0;  // 14
    std::uint8_t carry = 0;  // 16: set when DOS reports a failure
};
static_assert(sizeof(DosRegisters) == 18);

}  // namespace lumacoil::dos

extern "C" {
void lumacoil_dos_call(lumacoil::dos::DosRegisters* registers) __attribute__((regparm(0)));
// Puts the 64 KB limits back and ends the program with the exit code (in AL).
[[noreturn]] void lumacoil_dos_exit(int exitCode) __attribute__((regparm(1)));
void lumacoil_break_handler();
void lumacoil_critical_handler();
// Set by the handlers, read and reset by the DOS host.
extern volatile std::uint8_t lumacoil_break_seen;
extern volatile std::uint8_t lumacoil_critical_code;
extern std::uint16_t lumacoil_program_segment;
}
