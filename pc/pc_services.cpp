#include "pc/pc_services.hpp"

#include <cstdio>
#include <cstring>

namespace lumacoil::pc {

namespace {

constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;

}  // namespace

std::string hexDigits(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string hexByte(unsigned value) { return hexDigits(value, 2) + "h"; }

std::string segmentOffset(std::uint16_t segment, std::uint16_t offset) {
    return hexDigits(segment, 4) + ":" + hexDigits(offset, 4);
}

std::optional<Stop> PcServices::video(std::uint16_t ax, const std::string& where) {
    const auto function = static_cast<std::uint8_t>(ax >> 8);
    const auto mode = static_cast<std::uint8_t>(ax);
    if (function != 0x00)
        return Stop{Ending::UnsupportedFunction,
                    "INT 10h function " + hexByte(function) + " at " + where + " is not offered"};
    if (mode != kMode13h && mode != kTextMode3)
        return Stop{Ending::UnsupportedFunction, "INT 10h set video mode " + hexByte(mode) +
                                                     " at " + where +
                                                     ": only 13h and 03h are offered"};
    recordMode(mode);
    if (mode == kMode13h) std::memset(video_.data(), 0, video_.size());
    // The BIOS loads its own palette with every mode; what the program loaded before is gone.
    dacWritten_.reset();
    // AX is left as it was: a viewer that ends with MOV AH,4Ch after mode 3 returns 3.
    return std::nullopt;
}

void PcServices::recordMode(std::uint8_t mode) {
    ++result_.videoModeSets;
    auto& runs = result_.videoModes;
    // Once a run was left out, a set of the last kept run's mode belongs to a later run, not
    // to that one: the kept runs are the first ones exactly as they were.
    if (result_.videoModesCut) return;
    if (!runs.empty() && runs.back().mode == mode) {
        ++runs.back().count;
    } else if (runs.size() < kMaxModeRuns) {
        runs.push_back({mode, 1});
    } else {
        // A program that keeps switching is not a viewer; what it did first says enough, and
        // the record stays small whatever it does.
        result_.videoModesCut = true;
    }
}

std::optional<Stop> PcServices::keyboard(std::uint16_t& ax, const std::string& where) {
    const auto function = static_cast<std::uint8_t>(ax >> 8);
    if (function != 0x00)
        return Stop{Ending::UnsupportedFunction,
                    "INT 16h function " + hexByte(function) + " at " + where + " is not offered"};
    if (result_.keyWaits++ == 0) {
        captureScreen();
        result_.modesBeforeKeyWait = result_.videoModeSets;
    }
    ax = kKeyAnswer;
    return std::nullopt;
}

Stop PcServices::dos(std::uint16_t ax, const std::string& where) {
    const auto function = static_cast<std::uint8_t>(ax >> 8);
    if (function != 0x4C)
        return Stop{Ending::UnsupportedFunction,
                    "INT 21h function " + hexByte(function) + " at " + where + " is not offered"};
    result_.returnCode = static_cast<std::uint8_t>(ax);
    return Stop{Ending::Exited, "ended by INT 21h/4Ch at " + where + " with return code " +
                                    std::to_string(result_.returnCode)};
}

std::optional<Stop> PcServices::portWrite(std::uint32_t port, std::uint8_t value,
                                          const std::string& where) {
    if (port == kDacWriteIndexPort) {
        ++result_.dacIndexWrites;
        dacIndex_ = value;
        dacComponent_ = 0;
        dacIndexChosen_ = true;
        return std::nullopt;
    }
    if (port == kDacDataPort) {
        ++result_.dacDataWrites;
        if (!dacIndexChosen_) ++result_.dacWritesUnindexed;
        const std::size_t slot = std::size_t{dacIndex_} * 3 + dacComponent_;
        dac_[slot] = value & 0x3F;  // the DAC keeps 6 bits per component
        dacWritten_.set(slot);
        if (++dacComponent_ == 3) {
            dacComponent_ = 0;
            ++dacIndex_;  // wraps from 255 to 0 like the hardware's 8-bit index
        }
        return std::nullopt;
    }
    return Stop{Ending::UnsupportedPort, "OUT to port " + hexDigits(port, 4) + "h (value " +
                                             hexByte(value) + ") at " + where +
                                             ": only the DAC ports 3C8h and 3C9h are offered"};
}

void PcServices::captureScreen() {
    std::memcpy(result_.screen.data(), video_.data(), kScreenBytes);
    result_.dac = dac_;
    result_.coloursLoaded = 0;
    for (std::size_t colour = 0; colour < 256; ++colour)
        if (dacWritten_[colour * 3] && dacWritten_[colour * 3 + 1] && dacWritten_[colour * 3 + 2])
            ++result_.coloursLoaded;
}

}  // namespace lumacoil::pc
