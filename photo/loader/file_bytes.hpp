// A picture file's bytes, read from a descriptor its caller opened (once, by the name given),
// for the decoders, which read from memory. The only part of the loader that knows of files.
#pragma once

#include <cstdint>
#include <vector>

#include "photo/loader/load_failure.hpp"

namespace lumacoil::photo {

// Reads the whole of a regular file from its start; more than kMostFileBytes is refused.
[[nodiscard]] DecodeFailure readFileBytes(int descriptor, std::vector<std::uint8_t>& bytes);

}  // namespace lumacoil::photo
