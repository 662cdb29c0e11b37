// The raw image as pixcom and dibcom load it: from a DOS file, straight into a block of the
// run's memory pool. The file's layout is the picture's own (codec/picture.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/picture.hpp"
#include "dos/runtime.hpp"

namespace lumacoil {

struct RawImage {
    Palette palette{};
    std::uint8_t* pixels = nullptr;  // one block of kPixelCount bytes from the memory pool
    std::uint16_t pixelCount = 0;    // bytes the pixel read delivered; 64,000 once loaded

    PixelSpan pixelData() const { return PixelSpan(pixels, kPixelCount); }
};

enum class LoadOutcome { Loaded, OpenFailed, SizeInvalid };

// Opens `name` (read and write access, unchecked), takes the pixel block from the memory pool
// and reads the palette and the pixels with two unchecked block reads, straight into place.
// On Loaded the file is left open in `file` for the caller to close. The caller has already
// made sure that the pool has a free block of 64,000 bytes.
[[nodiscard]] LoadOutcome loadRawImage(dos::Runtime& run, std::string_view name, RawImage& image,
                         dos::FileHandle& file);

}  // namespace lumacoil
