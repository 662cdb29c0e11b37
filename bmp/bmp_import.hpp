// BMP import: DIBCOM's way from a Windows bitmap to the raw image that both tools load.
//
// The one BMP layout that is converted, little-endian throughout:
//   offset    0    14 bytes  file header: "BM", file size, reserved, offset of the pixels
//   offset   14    40 bytes  information header (BITMAPINFOHEADER): its size, width, height,
//                            planes, bits per pixel, compression, and fields never looked at
//   offset   54  1024 bytes  colour table: 256 entries of blue, green, red, reserved
//   offset 1078 64000 bytes  pixels: 200 rows of 320 indices, bottom row first, no fill bytes
// It is read with three whole-block reads of 54, 1,024 and 64,000 bytes; nothing is sought and
// nothing from offset 65,078 on is read. Because the converter takes every byte by position,
// it accepts only a file whose header says it is laid out that way: signature "BM", width 320,
// height 200 (bottom-up), 8 bits per pixel, compression 0, a 40-byte information header and
// the pixels at 1,078. Anything else would be read as a garbled picture.
//
// The result is a raw image file of exactly 64,768 bytes: each colour-table byte shifted right
// by 2 into a 6-bit DAC value (red, green, blue order), and the rows put top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/bmp_layout.hpp"
#include "codec/picture.hpp"
#include "core/conversion_result.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

// What convertBmpToRaw answers: the conversion step's outcome, as the run sequence names it.
using BmpImportResult = ConversionResult;

// Both pixel buffers, the source as stored and the destination in display order.
inline constexpr std::int32_t kBmpMemoryNeeded = 2 * static_cast<std::int32_t>(kPixelCount);

// Converts the BMP `bmpName` into a raw image file beside it. On entry `tempName` is the
// derived temporary name; the file is created exclusively under the first free name of the
// rule in core/file_names.hpp, and on return `tempName` names the file this call created, or
// is empty when it created none. A BMP shorter than its fixed layout, or a failed read, ends
// the run with the I/O error stop and leaves the temporary file behind, empty.
// After a nonzero result the files and buffers are left as they are: the run ends at once.
// No result when the run has ended inside the step (the stop, Ctrl-C).
[[nodiscard]] std::optional<BmpImportResult> convertBmpToRaw(dos::Runtime& run,
                                                             std::string_view bmpName,
                                                             std::string& tempName);

}  // namespace lumacoil
