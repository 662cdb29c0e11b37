#include "pc/screen_image.hpp"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

std::string systemError(const char* what, const std::string& path) {
    return std::string("cannot ") + what + " " + path + ": " + std::strerror(errno);
}

struct PngJob {
    std::FILE* file = nullptr;
    const std::uint8_t* screen = nullptr;
    const std::array<std::uint8_t, 256 * 3>* rgb = nullptr;  // the palette widened to 8 bits
    std::uint8_t* row = nullptr;                             // one scaled row of RGB
    std::uint32_t scale = 1;
    char message[256] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this function holds nothing that needs destroying and
// touches nothing after setjmp that it has to trust afterwards.
bool encode(PngJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (job->message[0] == '\0')
            std::snprintf(job->message, sizeof job->message, "out of memory");
        return false;
    }
    const std::uint32_t width = kScreenWidth * job->scale;
    png_init_io(png, job->file);
    png_set_IHDR(png, info, width, kScreenHeight * job->scale, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t y = 0; y < kScreenHeight; ++y) {
        std::uint8_t* out = job->row;
        for (const std::uint8_t *pixel = job->screen + y * kScreenWidth,
                                *end = pixel + kScreenWidth;
             pixel != end; ++pixel) {
            const std::uint8_t* colour = job->rgb->data() + std::size_t{*pixel} * 3;
            for (std::uint32_t copy = 0; copy < job->scale; ++copy, out += 3)
                std::memcpy(out, colour, 3);
        }
        for (std::uint32_t copy = 0; copy < job->scale; ++copy) png_write_row(png, job->row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(const std::string& path, std::span<const std::uint8_t, kScreenBytes> screen,
              std::span<const std::uint8_t, kDacBytes> dac, int scale, std::string& error) {
    if (scale < 1 || scale > kMaxScale) {
        error = "scale " + std::to_string(scale) + " is not in 1.." + std::to_string(kMaxScale);
        return false;
    }
    std::array<std::uint8_t, 256 * 3> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = widenDacValue(dac[i]);
    std::vector<std::uint8_t> row(kScreenWidth * static_cast<std::size_t>(scale) * 3);

    PngJob job;
    job.file = std::fopen(path.c_str(), "wb");
    if (job.file == nullptr) {
        error = systemError("create", path);
        return false;
    }
    job.screen = screen.data();
    job.rgb = &rgb;
    job.row = row.data();
    job.scale = static_cast<std::uint32_t>(scale);
    const bool encoded = encode(&job);
    int ioErrno = 0;
    if (std::fflush(job.file) != 0 || std::ferror(job.file) != 0)
        ioErrno = errno != 0 ? errno : EIO;
    if (std::fclose(job.file) != 0 && ioErrno == 0) ioErrno = errno;
    if (encoded && ioErrno == 0) return true;
    if (ioErrno != 0) {
        errno = ioErrno;
        error = systemError("write", path);
    } else {
        error = "cannot write PNG " + path + ": " + job.message;
    }
    removeLeftover(path);
    return false;
}

bool writePng(const std::string& path, const RunResult& result, int scale, std::string& error) {
    return writePng(path,
                    std::span<const std::uint8_t, kScreenBytes>(result.screen.data(), kScreenBytes),
                    result.dac, scale, error);
}

bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = systemError("create", path);
        return false;
    }
    int ioErrno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
        ioErrno = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && ioErrno == 0) ioErrno = errno;
    if (ioErrno == 0) return true;
    errno = ioErrno;
    error = systemError("write", path);
    removeLeftover(path);
    return false;
}

}  // namespace lumacoil::pc
