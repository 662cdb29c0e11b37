// A message on standard error in one write(2): programs that share a log (parallel runs of a
// batch, make -j) never garble one another's lines, as they do when a line is written in
// pieces (as std::cerr's << writes each piece).
#pragma once

#include <string_view>

namespace lumacoil::hostio {

// Writes the whole of `message` to standard error, in one call unless the system takes only
// part of it; nothing can be said of a standard error that fails, so nothing is returned.
void sayOnStandardError(std::string_view message);

}  // namespace lumacoil::hostio
