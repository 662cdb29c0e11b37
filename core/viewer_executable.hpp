// Writes the viewer executable: viewer code, signature, packed palette and picture.
#pragma once

#include "core/census.hpp"
#include "core/palette_packing.hpp"
#include "core/raw_image.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

// Writes the whole file from its start into `output`, which the caller created empty and
// closes afterwards. Every block write is checked; the pixel stream's writes are not, so a
// failure there surfaces at the caller's next checked operation.
void writeViewerExecutable(dos::Runtime& run, dos::FileHandle output, bool compressed,
                           const ColourCensus& census, const PackedPalette& packedPalette,
                           PixelSpan pixels);

}  // namespace lumacoil
