// PNG through libpng, from memory. libpng reports errors with longjmp back to `caught`, which
// runs each step of the work; only C frames lie between (libpng's, the steps' and readBytes,
// which hold nothing to destroy).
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

// What the steps below work on: plain pointers, so that a jump out of libpng skips nothing.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep row = nullptr;
    png_bytepp rows = nullptr;
};

// Runs one step of libpng's work with its errors caught: false when libpng jumped out.
bool caught(PngSession& session, void (*step)(PngSession&)) {
    if (setjmp(png_jmpbuf(session.png)) != 0) return false;
    step(session);
    return true;
}

void startReading(PngSession& session) {
    png_structp png = session.png;
    session.info = png_create_info_struct(png);
    if (session.info == nullptr) png_error(png, "no memory for the PNG decoder");
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_set_chunk_malloc_max(png, kMostChunkBytes);
    png_set_chunk_cache_max(png, kMostAncillaryChunks);
    // Text is never shown, and each compressed text chunk would be inflated: skipped unread.
    static constexpr png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0sPLT";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 4);
    png_read_info(png, session.info);
}

void readRow(PngSession& session) { png_read_row(session.png, session.row, nullptr); }
void readImage(PngSession& session) { png_read_image(session.png, session.rows); }
void askForRgba(PngSession& session) { askForRgba(session.png, session.info); }

// The rows into the receiver; false when libpng failed.
bool decodeRows(PngSession& session, bool interlaced, PictureReceiver& receiver) {
    const auto width = static_cast<std::size_t>(png_get_image_width(session.png, session.info));
    const auto height = static_cast<std::size_t>(png_get_image_height(session.png, session.info));
    if (!caught(session, askForRgba)) return false;
    receiver.begin(static_cast<int>(width), static_cast<int>(height));
    // An interlaced picture's rows are whole only after its last pass.
    std::vector<std::uint8_t> pixels(4 * width * (interlaced ? height : 1));
    if (!interlaced) {
        session.row = pixels.data();
        for (std::size_t y = 0; y < height; ++y) {
            if (!caught(session, readRow)) return false;
            receiver.row(pixels.data());
        }
        return true;
    }
    std::vector<png_bytep> rows(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = pixels.data() + 4 * width * y;
    session.rows = rows.data();
    if (!caught(session, readImage)) return false;
    for (png_bytep row : rows) receiver.row(row);
    return true;
}

}  // namespace

DecodeFailure decodePng(Bytes file, PictureReceiver& receiver) {
    if (DecodeFailure refusal = checkHeader(file, receiver); refusal.failed()) return refusal;
    PngInput input{file, 8, {}};
    PngSession session;
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, failed, [](png_structp, png_const_charp) {});
    if (session.png == nullptr) return {LoadFailure::TooCostly, "no memory for the PNG decoder"};
    png_set_read_fn(session.png, &input, readBytes);
    DecodeFailure outcome;
    if (!caught(session, startReading)) {
        outcome = {LoadFailure::Damaged, input.error};
    } else {
        outcome = receiver.header(infoOf(session.png, session.info));
        const bool interlaced = png_get_interlace_type(session.png, session.info) != PNG_INTERLACE_NONE;
        if (!outcome.failed() && !decodeRows(session, interlaced, receiver)) outcome = {LoadFailure::Damaged, input.error};
    }
    png_destroy_read_struct(&session.png, &session.info, nullptr);
    return outcome;
}

}  // namespace lumacoil::photo
