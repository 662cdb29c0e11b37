/*
 * Decodes a PNG file into packed RGB bytes through libpng's simplified API, returning false on
 * failure.
 */
#include <png.h>

#include "read_png.hpp"

namespace lumacoil::pc::test {

bool readPng(const std::string& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
    // Set after the header read, which fills in the file's own format.
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.pixels.assign(std::size_t{png.width} * png.height * 3, 0);
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace lumacoil::pc::test
