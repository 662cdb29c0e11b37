// The outcome of DIBCOM's conversion step, by name.
//
// The BMP import answers with it and the run sequence turns it into its message and the exit
// code 127 + the value, so the values are fixed: 0 for success, 1 to 5 for the failures. The
// header needs nothing else, so that the run sequence can name the outcomes without taking in
// the BMP import itself.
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
