// The viewer executable for a remapped frame, as pixcom writes it from the same raw image.
//
// Both variants are made with core's writer, in memory, and the smaller one is kept: the
// compressed one when an index is unused and it is smaller, otherwise the uncompressed one
// (what pixcom writes with /D). So the file is never larger than 64,813 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/picture.hpp"
#include "codec/viewer_reader.hpp"
#include "photo/remap/vocabulary.hpp"

namespace lumacoil::photo {

// The uncompressed variant's size, which is the whole layout's: 64,813 bytes.
inline constexpr std::size_t kUncompressedViewerSize = kUncompressedFileSize;

struct ViewerProgram {
    std::vector<std::uint8_t> bytes;
    bool compressed = false;
    std::size_t usedColours = 0;
};

// The size the compressed variant would have, or none (SIZE_MAX) when every index is used or
// the indices are not the screen's 64,000.
[[nodiscard]] std::size_t compressedViewerSize(const Indices& indices);
// The smaller of compressedViewerSize and the uncompressed 64,813 bytes.
[[nodiscard]] std::size_t viewerSize(const Indices& indices);

// viewerProgramOf, rawImageOf and dibcomBmpOf take the indices of the whole screen, 64,000 of
// them; any other count throws std::invalid_argument.
[[nodiscard]] ViewerProgram viewerProgramOf(const Palette& palette, const Indices& indices);

// The raw image that pixcom turns into the same program: the palette, then the indices.
[[nodiscard]] std::vector<std::uint8_t> rawImageOf(const Palette& palette, const Indices& indices);
// A BMP that dibcom accepts and turns into the same program: 54 bytes of headers, 256
// colour-table entries (blue, green, red, 0) whose values shifted right by 2 give the DAC
// values back, and the 64,000 indices, bottom row first.
[[nodiscard]] std::vector<std::uint8_t> dibcomBmpOf(const Palette& palette, const Indices& indices);

}  // namespace lumacoil::photo
