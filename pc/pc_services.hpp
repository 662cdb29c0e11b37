// The PC's services that a viewer calls: the BIOS video mode set (INT 10h), the VGA DAC write
// ports, the BIOS key wait (INT 16h) and DOS terminate (INT 21h). Plain state over the video
// memory and the run's record, with no emulator behind it, so each rule can be tested alone;
// the machine decodes the registers and hands each call here.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pc/emulated_pc.hpp"

namespace lumacoil::pc {

// Why a service stopped the run.
struct Stop {
    Ending ending = Ending::EngineError;
    std::string diagnosis;
};

// Where a call was made, as the diagnoses write it ("1000:0108").
std::string segmentOffset(std::uint16_t segment, std::uint16_t offset);
// A value in upper-case hex, zero-padded to `digits` ("03C8"), and a byte as the diagnoses
// write it ("4Ch").
std::string hexDigits(unsigned value, int digits);
std::string hexByte(unsigned value);

class PcServices {
public:
    // `video` is the 64 KB of the A000h segment; `result` receives what the program did.
    PcServices(std::span<std::uint8_t> video, RunResult& result) : video_(video), result_(result) {}

    // INT 10h with this AX, made at `where`. Only AH = 0 with mode 13h or 03h is offered.
    [[nodiscard]] std::optional<Stop> video(std::uint16_t ax, const std::string& where);
    // INT 16h: only AH = 0 (wait for a key); on success `ax` becomes the key's answer.
    [[nodiscard]] std::optional<Stop> keyboard(std::uint16_t& ax, const std::string& where);
    // INT 21h: only AH = 4Ch, which always stops the run (Ending::Exited).
    [[nodiscard]] Stop dos(std::uint16_t ax, const std::string& where);
    // One byte written to an I/O port; only the DAC's 3C8h and 3C9h are offered.
    [[nodiscard]] std::optional<Stop> portWrite(std::uint32_t port, std::uint8_t value, const std::string& where);

    // The screen and DAC as the user sees them now, into the result.
    void captureScreen();

private:
    void recordMode(std::uint8_t mode);

    std::span<std::uint8_t> video_;
    RunResult& result_;
    std::array<std::uint8_t, kDacBytes> dac_{};
    std::bitset<kDacBytes> dacWritten_;
    std::uint8_t dacIndex_ = 0;
    std::uint8_t dacComponent_ = 0;
    bool dacIndexChosen_ = false;
};

}  // namespace lumacoil::pc
