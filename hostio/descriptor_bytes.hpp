// The bytes of a file open for reading, by its descriptor, from its first byte: for a reader
// that decodes from memory (the picture loader), so that the descriptor's own position and
// any later change to the file's size do not matter.
#pragma once

#include <cstdint>
#include <vector>

#include "hostio/host_error.hpp"

namespace lumacoil::hostio {

// Reads at most `most` + 1 bytes into `bytes`: more than `most` there means the file is larger.
[[nodiscard]] HostError readFromStart(int descriptor, std::uint64_t most, std::vector<std::uint8_t>& bytes);

}  // namespace lumacoil::hostio
