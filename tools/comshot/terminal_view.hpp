// Drawing the screen in the terminal, through libchafa: sixels or the kitty protocol where the
// terminal shows pictures, coloured Unicode symbols where it does not.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/emulated_pc.hpp"

namespace lumacoil::comshot {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal on standard output, or 80 x 24 when it is none.
TerminalSize terminalSize();

// The escape sequences and characters that draw the screen in `size`, fitted to it with the
// shape that the monitor gives it when `monitorAspect` (4:3), else square pixels (8:5). The
// kind of drawing suits the terminal that the environment describes.
std::string drawForTerminal(std::span<const std::uint8_t, pc::kScreenBytes> screen,
                            std::span<const std::uint8_t, pc::kDacBytes> dac, TerminalSize size,
                            bool monitorAspect);

}  // namespace lumacoil::comshot
