// TIFF through libtiff, from memory: the first picture, a band of rows at a time (a strip, or
// a row of tiles), through libtiff's RGBA reader, which knows every photometric kind a photo
// uses. libtiff itself refuses any allocation past the limit of what may be held at once; the
// strips and tiles are counted as they are read.
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

struct TiffInput {
    Bytes file;
    std::uint64_t at = 0;
    std::string error;
};

TiffInput& inputOf(thandle_t handle) { return *static_cast<TiffInput*>(handle); }

tmsize_t readBytes(thandle_t handle, void* to, tmsize_t size) {
    TiffInput& input = inputOf(handle);
    if (size < 0 || input.at >= input.file.size()) return 0;
    const auto count = static_cast<tmsize_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), input.file.size() - input.at));
    std::memcpy(to, input.file.data() + input.at, static_cast<std::size_t>(count));
    input.at += static_cast<std::uint64_t>(count);
    return count;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    TiffInput& input = inputOf(handle);
    const std::uint64_t base = whence == SEEK_CUR ? input.at : whence == SEEK_END ? input.file.size() : 0;
    input.at = base + offset;
    return input.at;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return inputOf(handle).file.size(); }

// The file's bytes are in memory already: libtiff reads its strips from them in place (and
// with mode "m", no mapping, libtiff 4.5 misreads uncompressed tiles).
int mapBytes(thandle_t handle, void** base, toff_t* size) {
    TiffInput& input = inputOf(handle);
    *base = const_cast<std::uint8_t*>(input.file.data());
    *size = input.file.size();
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int keepError(TIFF*, void* data, const char*, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* input = static_cast<TiffInput*>(data);
    if (input->error.empty()) input->error = text;
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

TiffFile openTiff(TiffInput& input) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMostHeldBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &input);
    TiffFile tiff(TIFFClientOpenExt("picture", "r", &input, readBytes, writeNothing, seekTo, closeNothing, sizeOf,
                                    mapBytes, unmapNothing, options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

DecodeFailure damaged(const TiffInput& input, const char* otherwise) {
    return {LoadFailure::Damaged, input.error.empty() ? otherwise : input.error};
}

PictureInfo infoOf(TIFF* tiff, const TIFFRGBAImage& image) {
    PictureInfo info;
    info.width = static_cast<int>(image.width);
    info.height = static_cast<int>(image.height);
    info.hasAlpha = image.alpha != 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 && orientation <= 8) {
        info.orientation = orientation;
    }
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    // A separated (CMYK) picture comes out of libtiff as RGB already, so its profile no longer fits.
    if (image.photometric != PHOTOMETRIC_SEPARATED && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1 &&
        profile != nullptr) {
        info.iccProfile.assign(static_cast<const std::uint8_t*>(profile), static_cast<const std::uint8_t*>(profile) + profileSize);
    }
    return info;
}

// Why the picture costs too much to decode, by what libtiff read of its layout; none if not.
DecodeFailure layoutCost(TIFF* tiff) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    const std::uint64_t decoded = (std::uint64_t{width} * samples * bits + 7) / 8 * height;
    if (decoded > kMostDecodedBytes) {
        return {LoadFailure::TooCostly, std::to_string(decoded >> 20) + " MB of samples, more than " +
                                            std::to_string(kMostDecodedBytes >> 20)};
    }
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const std::uint64_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const std::uint64_t most = tiled ? kMostTiffTiles : kMostTiffStrips;
    if (pieces > most) {
        return {LoadFailure::TooCostly, std::to_string(pieces) + (tiled ? " tiles" : " strips") + ", more than " +
                                            std::to_string(most)};
    }
    const std::uint64_t piece = tiled ? static_cast<std::uint64_t>(TIFFTileSize64(tiff)) : static_cast<std::uint64_t>(TIFFStripSize64(tiff));
    return heldTooMuch(piece, tiled ? "a tile" : "a strip");
}

// The rows read at a time: a strip's, or a row of tiles'.
std::uint32_t bandHeight(TIFF* tiff, std::uint32_t height) {
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tiff) != 0) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    return std::clamp<std::uint32_t>(rows, 1, std::max<std::uint32_t>(height, 1));
}

DecodeFailure readBands(TIFF* tiff, TIFFRGBAImage& image, const TiffInput& input, PictureReceiver& receiver) {
    const std::uint32_t band = bandHeight(tiff, image.height);
    const std::uint64_t bandBytes = std::uint64_t{4} * image.width * band;
    if (DecodeFailure refusal = heldTooMuch(bandBytes, "a band of rows"); refusal.failed()) return refusal;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(bandBytes / 4));
    std::vector<std::uint8_t> row(std::size_t{4} * image.width);
    receiver.begin(static_cast<int>(image.width), static_cast<int>(image.height));
    for (std::uint32_t top = 0; top < image.height; top += band) {
        const std::uint32_t rows = std::min(band, image.height - top);
        image.row_offset = static_cast<int>(top);
        image.col_offset = 0;
        if (TIFFRGBAImageGet(&image, raster.data(), image.width, rows) == 0) return damaged(input, "a damaged TIFF");
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint32_t* pixels = raster.data() + std::size_t{y} * image.width;
            for (std::uint32_t x = 0; x < image.width; ++x) {
                row[4 * x] = static_cast<std::uint8_t>(TIFFGetR(pixels[x]));
                row[4 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(pixels[x]));
                row[4 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(pixels[x]));
                row[4 * x + 3] = static_cast<std::uint8_t>(TIFFGetA(pixels[x]));
            }
            receiver.row(row.data());
        }
    }
    return {};
}

struct ImageEnder {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

}  // namespace

DecodeFailure decodeTiff(Bytes file, PictureReceiver& receiver) {
    TiffInput input{file, 0, {}};
    const TiffFile tiff = openTiff(input);
    if (!tiff) return damaged(input, "a damaged TIFF");
    // Its size first, so that a picture too large is refused as that, then what it would cost.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    PictureInfo size;
    size.width = static_cast<int>(std::min<std::uint32_t>(width, INT32_MAX));
    size.height = static_cast<int>(std::min<std::uint32_t>(height, INT32_MAX));
    if (DecodeFailure refusal = receiver.header(size); refusal.failed()) return refusal;
    if (DecodeFailure refusal = layoutCost(tiff.get()); refusal.failed()) return refusal;
    char problem[1024] = {};
    if (TIFFRGBAImageOK(tiff.get(), problem) == 0) return {LoadFailure::NotSupported, std::string("TIFF: ") + problem};
    TIFFRGBAImage image{};
    if (TIFFRGBAImageBegin(&image, tiff.get(), 0, problem) == 0) return damaged(input, problem);
    const std::unique_ptr<TIFFRGBAImage, ImageEnder> ender(&image);
    // Rows as they are stored: the orientation is applied after scaling, as for EXIF's. libtiff
    // flips nothing when asked for the orientation of the file's own group (1 to 4, 5 to 8).
    image.req_orientation = static_cast<std::uint16_t>((image.orientation - 1) % 4 + 1);
    PictureInfo info = infoOf(tiff.get(), image);
    // libtiff hands alpha premultiplied; the receiver takes it so.
    info.premultiplied = image.alpha == EXTRASAMPLE_ASSOCALPHA || image.alpha == EXTRASAMPLE_UNASSALPHA;
    if (DecodeFailure refusal = receiver.header(info); refusal.failed()) return refusal;
    return readBands(tiff.get(), image, input, receiver);
}

}  // namespace lumacoil::photo
