/*
 * Draws the screen's palette indices as enlarged blocks, looks up the colour of each resulting
 * pixel and has libpng write them as a PNG into a vector in memory.
 */
#include "photo/loader/preview.hpp"

#include <png.h>

#include <csetjmp>

namespace lumacoil::photo {

namespace {

// libpng calls this for each piece of output, so the file grows at the vector's end in writing
// order.
void appendBytes(png_structp png, png_bytep bytes, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> previewPng(const DacPalette& palette, const Indices& indices, std::string& reason) {
    const std::vector<std::uint8_t> blocks = drawnInBlocks(PixelSpan(indices.data(), kPixelCount), kPreviewPixel);
    const auto width = static_cast<png_uint_32>(kScreenWidth) * static_cast<png_uint_32>(kPreviewPixel.width);
    const auto height = static_cast<png_uint_32>(kScreenHeight) * static_cast<png_uint_32>(kPreviewPixel.height);
    std::vector<Rgb> rgb(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) rgb[i] = palette.shown(blocks[i]);
    std::vector<png_bytep> rows(height);
    // The rows point into rgb without a copy, so an Rgb must be exactly three bytes, red first,
    // and rgb must not be resized before the PNG is written.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(rgb.data() + std::size_t{y} * width);
    std::vector<std::uint8_t> png;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    // An error in a later libpng call jumps back here. The vectors are all built above this point,
    // so the jump skips no destructor, and what was written so far is dropped for an empty result.
    // The same branch frees the writer when only the info struct could not be made.
    if (info == nullptr || setjmp(png_jmpbuf(writer)) != 0) {
        png_destroy_write_struct(&writer, &info);
        reason = "libpng could not write the preview";
        return {};
    }
    png_set_write_fn(writer, &png, appendBytes, nullptr);
    png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(writer, info, rows.data());
    png_write_png(writer, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&writer, &info);
    return png;
}

}  // namespace lumacoil::photo
