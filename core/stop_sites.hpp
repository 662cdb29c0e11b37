// The locations printed in the run-time error report, one per checked call site.
//
// "Runtime error 101 at 0002:0005." names segment 0002 (the executable writer) and site 0005
// (the write of the table length). pixcom(1) and dibcom(1) list every site, under
// DIAGNOSTICS. Segments:
//   0001  the run sequence (messages, report lines, closing and removing files)
//   0002  the executable writer
//   0003  the BMP import
#pragma once

#include "codec/viewer_executable.hpp"
#include "dos/runtime.hpp"

namespace lumacoil::sites {

using dos::Location;

// The run sequence.
inline constexpr Location kOpenFailedMessage{0x0001, 0x0001};
inline constexpr Location kSizeInvalidMessage{0x0001, 0x0002};
inline constexpr Location kCloseTemporary{0x0001, 0x0003};
inline constexpr Location kRemoveTemporary{0x0001, 0x0004};
inline constexpr Location kCreateFailedMessage{0x0001, 0x0005};
inline constexpr Location kUsedColoursLine{0x0001, 0x0006};
inline constexpr Location kUnusedColoursLine{0x0001, 0x0007};
inline constexpr Location kBlankAfterCounts{0x0001, 0x0008};
inline constexpr Location kCompressionLabel{0x0001, 0x0009};
inline constexpr Location kCompressionWord{0x0001, 0x000A};
inline constexpr Location kBlankAfterCompression{0x0001, 0x000B};
inline constexpr Location kSuccessLine{0x0001, 0x000C};
inline constexpr Location kImageFileLine{0x0001, 0x000D};
inline constexpr Location kExecutableFileLine{0x0001, 0x000E};
inline constexpr Location kCloseInput{0x0001, 0x000F};
inline constexpr Location kCloseOutput{0x0001, 0x0010};

// The executable writer: one site per block write, in file order. Compressed variant 0001 to
// 000D (000D is the escape table), uncompressed variant 0011 to 0018 (0018 the pixels).
// The writer numbers them itself (WriteSite in codec/viewer_executable.hpp).
inline constexpr Location writerSite(WriteSite site) { return {0x0002, site}; }
inline constexpr Location writerCompressedStep(std::uint16_t step) {
    return writerSite(compressedWriteSite(step));
}
inline constexpr Location writerUncompressedStep(std::uint16_t step) {
    return writerSite(uncompressedWriteSite(step));
}

// The BMP import: its three block reads and the close of the BMP file.
inline constexpr Location kBmpHeaderRead{0x0003, 0x0001};
inline constexpr Location kBmpColourTableRead{0x0003, 0x0002};
inline constexpr Location kBmpPixelRead{0x0003, 0x0003};
inline constexpr Location kBmpClose{0x0003, 0x0004};

}  // namespace lumacoil::sites
