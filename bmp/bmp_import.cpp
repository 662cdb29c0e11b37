#include "bmp/bmp_import.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "core/file_names.hpp"
#include "core/stop_sites.hpp"

namespace lumacoil {

namespace {

using dos::ErrorNumber;
using dos::FileHandle;
using dos::Runtime;

// What the header must say of the one layout that is converted.
constexpr std::uint32_t kConvertedBitsPerPixel = 8;

using HeaderBytes = std::array<std::uint8_t, kBmpHeaderSize>;
using ColourTableBytes = std::array<std::uint8_t, kBmpColourTableSize>;

std::uint16_t field16(const HeaderBytes& header, std::size_t at) {
    return static_cast<std::uint16_t>(header[at] | header[at + 1] << 8);
}

// Read as unsigned and compared whole: a width of 65,856 or a height of -200 (0xFFFFFF38)
// must not pass for 320 or 200 by a look at the low half or at the magnitude.
std::uint32_t field32(const HeaderBytes& header, std::size_t at) {
    return static_cast<std::uint32_t>(header[at]) | static_cast<std::uint32_t>(header[at + 1]) << 8 |
           static_cast<std::uint32_t>(header[at + 2]) << 16 |
           static_cast<std::uint32_t>(header[at + 3]) << 24;
}

bool hasBmpSignature(const HeaderBytes& header) {
    return header[0] == bmp_layout::kSignature[0] &&
           header[1] == bmp_layout::kSignature[1];
}

// 320 x 200 bottom-up at 8 bits per pixel, and laid out the way the three reads take it:
// uncompressed, a 40-byte information header (so the colour table starts at 54) and the
// pixels at 1,078. A BMP with RLE8 pixels or a larger header (ImageMagick's default) is
// refused here rather than shown as noise.
bool hasConvertedLayout(const HeaderBytes& header) {
    return field32(header, bmp_layout::kWidthAt) == kScreenWidth &&
           field32(header, bmp_layout::kHeightAt) == kScreenHeight &&
           field16(header, bmp_layout::kBitsPerPixelAt) == kConvertedBitsPerPixel &&
           field32(header, bmp_layout::kCompressionAt) == bmp_layout::kRgb &&
           field32(header, bmp_layout::kInfoHeaderSizeAt) == bmp_layout::kInfoHeaderSize &&
           field32(header, bmp_layout::kPixelOffsetAt) == kBmpPixelOffset;
}

// Colour-table entry i (blue, green, red, reserved; 8 bits each) becomes palette entry i (red,
// green, blue; 6 bits each). The shift drops the two low bits, without rounding.
Palette paletteFromColourTable(const ColourTableBytes& table) {
    Palette palette{};
    for (std::size_t i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(table[4 * i + 2] >> 2);
        palette[3 * i + 1] = static_cast<std::uint8_t>(table[4 * i + 1] >> 2);
        palette[3 * i + 2] = static_cast<std::uint8_t>(table[4 * i] >> 2);
    }
    return palette;
}

// The BMP stores the bottom row first; the raw image wants the top row first.
void flipRows(const std::uint8_t* source, std::uint8_t* destination) {
    for (std::size_t row = 0; row < kScreenHeight; ++row) {
        std::copy_n(source + (kScreenHeight - 1 - row) * kScreenWidth, kScreenWidth,
                    destination + row * kScreenWidth);
    }
}

// Creates the temporary file under the first free name of the rule in core/file_names.hpp.
// The creation is exclusive, so a file that exists already is never emptied; only "name
// taken" moves on to the next name, any other failure ends the search. Returns the error of
// the last attempt, with `tempName` set to the file made, or left empty.
ErrorNumber createTemporaryFile(Runtime& run, const std::string& derivedName, FileHandle& temp,
                                std::string& tempName) {
    tempName.clear();
    ErrorNumber error = dos::kNoError;
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::string candidate = temporaryNameCandidate(derivedName, attempt);
        temp = run.createNew(candidate);
        error = run.ioResult();
        if (run.ended()) break;
        if (error == dos::kNoError) {
            tempName = candidate;
            break;
        }
        if (error != dos::kFileExists) break;
    }
    return error;
}

}  // namespace

std::optional<BmpImportResult> convertBmpToRaw(Runtime& run, std::string_view bmpName,
                                               std::string& tempName) {
    // Both files, the creation attempted even when the BMP failed to open. The open's error
    // (or one left pending before it) is taken apart from the creation's, so that a taken name
    // passed over on the way to a free one does not count as a failure.
    const FileHandle bmp = run.open(bmpName);
    const ErrorNumber openError = run.ioResult();
    const std::string derivedName = tempName;
    FileHandle temp = dos::kNoFile;
    const ErrorNumber createError = createTemporaryFile(run, derivedName, temp, tempName);
    if (run.ended()) return std::nullopt;
    if (openError != dos::kNoError || createError != dos::kNoError) {
        return BmpImportResult::AccessFailed;
    }

    // Room for both pixel buffers is asked for before either is taken.
    if (run.largestFreeBlock() < kBmpMemoryNeeded) return BmpImportResult::InsufficientMemory;
    std::uint8_t* const source = run.allocate(kPixelCount);
    std::uint8_t* const destination = run.allocate(kPixelCount);

    // The header; a file too short for it is the I/O error stop (100). The signature is
    // judged before the geometry, so a file that is no BMP at all is called that.
    HeaderBytes header{};
    run.readBlock(bmp, header);
    if (run.check(sites::kBmpHeaderRead) == dos::Step::Ended) return std::nullopt;
    if (!hasBmpSignature(header)) return BmpImportResult::InvalidBmp;
    if (!hasConvertedLayout(header)) return BmpImportResult::UnsupportedFormat;

    // The colour table into the palette.
    ColourTableBytes colourTable{};
    run.readBlock(bmp, colourTable);
    if (run.check(sites::kBmpColourTableRead) == dos::Step::Ended) return std::nullopt;
    const Palette palette = paletteFromColourTable(colourTable);

    // The pixels as stored, then in display order.
    run.readBlock(bmp, std::span<std::uint8_t>(source, kPixelCount));
    if (run.check(sites::kBmpPixelRead) == dos::Step::Ended) return std::nullopt;
    run.close(bmp);
    if (run.check(sites::kBmpClose) == dos::Step::Ended) return std::nullopt;
    flipRows(source, destination);

    // The raw image: each operation made even after an earlier one failed, then one query.
    run.writeBlock(temp, palette);
    run.writeBlock(temp, std::span<const std::uint8_t>(destination, kPixelCount));
    run.close(temp);
    if (run.ended()) return std::nullopt;
    if (run.ioResult() != dos::kNoError) return BmpImportResult::WriteFailed;

    run.release(destination, kPixelCount);
    run.release(source, kPixelCount);
    return BmpImportResult::Converted;
}

}  // namespace lumacoil
