// Arbitrary bytes read as a viewer executable: the reader never reads past the file, what it
// reports is consistent with itself, and the report of a file that is no viewer is short.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "codec/signature.hpp"
#include "codec/viewer_info.hpp"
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
    require(reading.credit.size() <= lumacoil::kSignatureCredit.size(), "a credit longer than its place");
    require(!reading.firstDifferenceFromRewrite || *reading.firstDifferenceFromRewrite <= size,
            "a difference past the file's end");
    require(reading.bytesAfterPicture < size || reading.bytesAfterPicture == 0,
            "more bytes after the picture than the file has");
    // The verdict and its reason agree, and the report of a file that is not a viewer stays a
    // few lines, whatever the file holds.
    const std::string why = lumacoil::whyNotAsWritten(reading);
    require(reading.asWritten() == why.empty(), "a verdict and a reason that disagree: " + why);
    const std::string report = lumacoil::describeViewer("F.COM", reading);
    const auto lines = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n'));
    require(reading.asWritten() || lines <= 8, "a report of " + std::to_string(lines) +
                                                   " lines for a file that is not a viewer");
    return 0;
}
