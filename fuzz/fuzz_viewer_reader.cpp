// Arbitrary bytes read as a viewer executable: the reader never reads past the file, and what
// it reports is consistent with itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "codec/viewer_reader.hpp"
#include "fuzz/fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumacoil::fuzzing::require;
    const lumacoil::ViewerReading reading = lumacoil::readViewerExecutable(std::span(data, size));
    require(reading.fileSize == size, "a file size that is not the input's");
    require(reading.pixelsDecoded <= lumacoil::kPixelCount, "more than 64,000 pixels");
    require(reading.streamBytesDecoded <= reading.streamLength, "a stream read past its end");
    require(reading.escapeTable.size() <= reading.escapeCount, "more entries than N");
    require(!reading.fieldProblem.empty() || reading.escapeTable.size() == reading.escapeCount,
            "a table of the wrong length");
    require(reading.escapeCount <= lumacoil::kMaxEscapeEntries, "more than 128 entries");
    require(reading.differingOffsets.size() <= lumacoil::kCompressedPaletteOffset,
            "more differing bytes than fixed ones");
    require(reading.signatureText.size() <= 146, "a signature longer than its block");
    require(reading.coloursUsed <= 256, "more than 256 colours");
    require(!reading.asWritten() || reading.decoding == lumacoil::PictureDecoding::Complete,
            "a file as written without its picture");
    return 0;
}
