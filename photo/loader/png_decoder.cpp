// PNG through libpng, from memory. libpng reports errors with longjmp back to decodePng;
// only C frames lie between (libpng's and readBytes, which holds nothing to destroy).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

// No chunk of a picture read here needs more: a profile or EXIF block is a few hundred KB.
constexpr png_alloc_size_t kMostChunkBytes = 16U << 20;
constexpr png_uint_32 kMostAncillaryChunks = 1000;

struct PngInput {
    Bytes file;
    std::size_t at = 8;  // after the signature, which pictureFormat has checked
    char error[128] = {};
};

void readBytes(png_structp png, png_bytep to, png_size_t size) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (size > input->file.size() - input->at) png_error(png, "the file ends early");
    std::memcpy(to, input->file.data() + input->at, size);
    input->at += size;
}

[[noreturn]] void failed(png_structp png, png_const_charp message) {
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(input->error, sizeof input->error, "%s", message);
    png_longjmp(png, 1);
}

PictureInfo infoOf(png_structp png, png_infop info) {
    PictureInfo picture;
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    const png_byte type = png_get_color_type(png, info);
    picture.hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) != 0 && profile != nullptr) {
        picture.iccProfile.assign(profile, profile + profileSize);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifSize = 0;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) != 0 && exif != nullptr) {
        picture.orientation = exifOrientation(Bytes(exif, exifSize));
    }
    return picture;
}

// Every format of PNG into 8-bit RGBA.
void askForRgba(png_structp png, png_infop info) {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The picture's size and interlacing from its header, the first chunk (IHDR, which libpng
// reads the same way and checks), before libpng reads on to the pixels: a file that is only a
// header can announce more than may be held.
DecodeFailure checkHeader(Bytes file, PictureReceiver& receiver) {
    constexpr std::size_t kHeaderEnd = 8 + 8 + 13;
    const auto bigEndian = [&](std::size_t at) {
        return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    if (file.size() < kHeaderEnd || bigEndian(8) != 13 || bigEndian(12) != 0x49484452) return {};  // libpng refuses it
    PictureInfo info;
    info.width = static_cast<int>(std::min<std::uint32_t>(bigEndian(16), INT32_MAX));
    info.height = static_cast<int>(std::min<std::uint32_t>(bigEndian(20), INT32_MAX));
    if (DecodeFailure refusal = receiver.header(info); refusal.failed()) return refusal;
    const std::uint64_t whole = std::uint64_t{4} * static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height);
    return file[28] != 0 ? heldTooMuch(whole, "an interlaced picture") : DecodeFailure{};
}

}  // namespace

DecodeFailure decodePng(Bytes file, PictureReceiver& receiver) {
    if (DecodeFailure refusal = checkHeader(file, receiver); refusal.failed()) return refusal;
    PngInput input{file, 8, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, failed, [](png_structp, png_const_charp) {});
    if (png == nullptr) return {LoadFailure::TooCostly, "no memory for the PNG decoder"};
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    DecodeFailure refusal;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {LoadFailure::Damaged, input.error};
    }
    if (info == nullptr) png_error(png, "no memory for the PNG decoder");
    png_set_read_fn(png, &input, readBytes);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_set_chunk_malloc_max(png, kMostChunkBytes);
    png_set_chunk_cache_max(png, kMostAncillaryChunks);
    // Text is never shown, and each compressed text chunk would be inflated: skipped unread.
    static constexpr png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0sPLT";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 4);
    png_read_info(png, info);
    refusal = receiver.header(infoOf(png, info));
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    const std::uint64_t whole = std::uint64_t{4} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (!refusal.failed() && interlaced) refusal = heldTooMuch(whole, "an interlaced picture");
    if (refusal.failed()) {
        png_destroy_read_struct(&png, &info, nullptr);
        return refusal;
    }
    askForRgba(png, info);
    receiver.begin(width, height);
    // An interlaced picture's rows are whole only after its last pass.
    pixels.resize(interlaced ? static_cast<std::size_t>(whole) : std::size_t{4} * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        rows.push_back(pixels.data() + (interlaced ? std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(y) : 0));
    }
    if (interlaced) {
        png_read_image(png, rows.data());
        for (png_bytep row : rows) receiver.row(row);
    } else {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, pixels.data(), nullptr);
            receiver.row(pixels.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

}  // namespace lumacoil::photo
