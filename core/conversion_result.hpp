// The outcome of DIBCOM's conversion step, by name.
//
// The run sequence defines it, since it turns each value into its message and the exit code
// 127 + the value: 0 for success, 1 to 5 for the failures. The BMP import (bmp/), which sits
// above core/ and is plugged into the run sequence by DIBCOM's profile, answers with it.
#pragma once

#include <cstdint>

namespace lumacoil {

enum class ConversionResult : std::uint8_t {
    Converted = 0,           // the temporary file holds the raw image; files closed, buffers freed
    AccessFailed = 1,        // the BMP could not be opened, or no temporary file could be created
    UnsupportedFormat = 2,   // a BMP, but not 320 x 200 x 8 in the one layout that is converted
    InsufficientMemory = 3,  // the largest free block is below 128,000 bytes
    WriteFailed = 4,         // writing or closing the temporary file failed
    InvalidBmp = 5,          // the file does not start with "BM"
};

}  // namespace lumacoil
