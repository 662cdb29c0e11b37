// Which DOS tool the page gives a file to, told from its first bytes, before anything is
// decoded: a file of a raw image's size in no picture format is PIXCOM's input, a BMP whose
// header says 320 x 200 at 8 bits a pixel is DIBCOM's (DIBCOM itself then says whether it takes
// the rest of its layout); anything else takes imgcom's path.
#pragma once

#include <cstdint>
#include <span>

namespace lumacoil::web {

enum class DosTool : int { None = -1, Pixcom = 0, Dibcom = 1 };

[[nodiscard]] DosTool dosToolFor(std::span<const std::uint8_t> file);

}  // namespace lumacoil::web
