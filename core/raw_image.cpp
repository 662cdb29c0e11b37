#include "core/raw_image.hpp"

namespace lumacoil {

LoadOutcome loadRawImage(dos::Runtime& run, std::string_view name, RawImage& image,
                         dos::FileHandle& file) {
    file = run.open(name);
    if (run.ioResult() != dos::kNoError) return LoadOutcome::OpenFailed;

    image.pixels = run.allocate(kPixelCount);
    run.readBlock(file, image.palette);
    // The pixel read is made even when the palette read failed, and asks for the count moved:
    // a short file shows up as a pixelCount below 64,000, not as an error of its own.
    image.pixelCount =
        static_cast<std::uint16_t>(run.readSome(file, std::span(image.pixels, kPixelCount)));

    if (run.ioResult() != dos::kNoError || image.pixelCount != kPixelCount) {
        return LoadOutcome::SizeInvalid;
    }
    return LoadOutcome::Loaded;
}

}  // namespace lumacoil
