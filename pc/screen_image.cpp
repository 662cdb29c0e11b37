#include "pc/screen_image.hpp"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace lumacoil::pc {

namespace {

// Takes away what a failed write left behind. Only a regular file: the path may name a device
// or a pipe (a test writes to /dev/full), and those are not this program's to delete.
void removeLeftover(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        std::filesystem::remove(path, error);
}

std::string systemError(const char* what, const std::string& path, int error) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
}

// The errno of a failed stdio call, or EIO for a failure that did not set one.
int lastError() { return errno != 0 ? errno : EIO; }

}  // namespace

bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, int scale, std::string& error) {
    if (scale < 1 || scale > kMaxScale) {
        error = "scale " + std::to_string(scale) + " is not in 1.." + std::to_string(kMaxScale);
        return false;
    }
    return writePng(path, screen, dac, squarePixels(scale), error);
}

bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, PixelShape shape, std::string& error) {
    if (shape.width < 1 || shape.height < 1 || shape.width > 6 * kMaxScale ||
        shape.height > 6 * kMaxScale) {
        error = "a pixel of " + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                " is not offered";
        return false;
    }
    std::array<std::uint8_t, kDacBytes> colourMap{};
    for (std::size_t i = 0; i < colourMap.size(); ++i) colourMap[i] = widenDacValue(dac[i]);
    const auto across = static_cast<std::size_t>(shape.width);
    const auto down = static_cast<std::size_t>(shape.height);
    // At the largest scales the picture is hundreds of megabytes: a machine that cannot give
    // them is an output that cannot be written, not a crash.
    std::vector<std::uint8_t> indices;
    try {
        indices = drawnInBlocks(screen, shape);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a picture of " +
                std::to_string(kScreenWidth * across) + " x " +
                std::to_string(kScreenHeight * down) + " pixels: " + path;
        return false;
    }

    // libpng's simplified API: no error callbacks, no longjmp; a failure is a return value
    // and a message in the image record.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(kScreenWidth * across);
    image.height = static_cast<png_uint_32>(kScreenHeight * down);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;

    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError("create", path, lastError());
        return false;
    }
    errno = 0;
    const bool encoded =
        png_image_write_to_stdio(&image, file, 0, indices.data(), 0, colourMap.data()) != 0;
    int ioError = 0;
    if (std::fflush(file) != 0 || std::ferror(file) != 0) ioError = lastError();
    errno = 0;
    if (std::fclose(file) != 0 && ioError == 0) ioError = lastError();
    if (encoded && ioError == 0) return true;
    if (ioError != 0)
        error = systemError("write", path, ioError);
    else
        error = "cannot write PNG " + path + ": " + image.message;
    png_image_free(&image);
    removeLeftover(path);
    return false;
}

bool writePng(const std::string& path, const RunResult& result, PixelShape shape,
              std::string& error) {
    return writePng(path,
                    std::span<const std::uint8_t, kScreenBytes>(result.screen.data(), kScreenBytes),
                    result.dac, shape, error);
}

bool writePng(const std::string& path, const RunResult& result, int scale, std::string& error) {
    return writePng(path,
                    std::span<const std::uint8_t, kScreenBytes>(result.screen.data(), kScreenBytes),
                    result.dac, scale, error);
}

bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError("create", path, lastError());
        return false;
    }
    int ioError = 0;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
        ioError = lastError();
    errno = 0;
    if (std::fclose(file) != 0 && ioError == 0) ioError = lastError();
    if (ioError == 0) return true;
    error = systemError("write", path, ioError);
    removeLeftover(path);
    return false;
}

}  // namespace lumacoil::pc
