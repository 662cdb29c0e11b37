#include "photo/loader/picture_loader.hpp"

#include <vips/vips8>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace lumacoil::photo {

namespace {

using vips::VImage;
using vips::VError;

// The loaders allowed, by operation class (to unblock them) and by the name that
// vips_foreign_find_load gives for a file.
struct AllowedLoader {
    const char* className;
    const char* loaderName;
};
constexpr std::array<AllowedLoader, 6> kAllowedLoaders{{
    {"VipsForeignLoadPng", "pngload"},
    {"VipsForeignLoadJpeg", "jpegload"},
    {"VipsForeignLoadNsgif", "gifload"},
    {"VipsForeignLoadWebp", "webpload"},
    {"VipsForeignLoadTiff", "tiffload"},
    {"VipsForeignLoadMagick", "magickload"},  // for BMP only, see isAllowedLoader
}};

// The text libvips left in its error buffer, on one line.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n') c = ';';
    }
    return text;
}

std::string vipsErrorText() {
    std::string text = oneLine(vips_error_buffer());
    vips_error_clear();
    return text;
}

// The first bytes of the file, or nullopt-like false when it cannot be read at all.
bool readStart(const std::string& path, std::array<char, 2>& start, std::size_t& got) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    got = static_cast<std::size_t>(file.gcount());
    // A directory opens on some systems but cannot be read.
    return !file.bad();
}

bool isAllowedLoader(std::string_view loader, const std::array<char, 2>& start, std::size_t got) {
    for (const AllowedLoader& allowed : kAllowedLoaders) {
        // libvips names its loaders "pngload" or, for the file variant, "VipsForeignLoadPngFile".
        if (loader.starts_with(allowed.className) || loader == allowed.loaderName) {
            if (std::string_view(allowed.loaderName) != "magickload") return true;
            return got == 2 && start[0] == 'B' && start[1] == 'M';
        }
    }
    return false;
}

LoadedFrame failed(LoadFailure failure, std::string reason) {
    LoadedFrame loaded;
    loaded.failure = failure;
    loaded.reason = std::move(reason);
    return loaded;
}

std::vector<double> backgroundOf(const Rgb& colour) {
    return {static_cast<double>(colour.red), static_cast<double>(colour.green),
            static_cast<double>(colour.blue)};
}

// Upright, sRGB, resized to the placement and flattened: the picture part of the frame.
// A picture with an ICC profile is converted through it to sRGB; one without is taken to be
// sRGB already and left as it is (a transform from an assumed profile would shift its colours).
VImage resizedPicture(const std::string& path, const Placement& placement, const Rgb& background,
                      bool hasProfile) {
    vips::VOption* options = VImage::option()
                                 ->set("height", placement.scaledHeight)
                                 ->set("size", VIPS_SIZE_FORCE)
                                 ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    if (hasProfile) options->set("export_profile", "srgb");
    VImage picture = VImage::thumbnail(path.c_str(), placement.scaledWidth, options);
    // To 8-bit sRGB first (a 16-bit picture's alpha then runs to 255 as well), so that the
    // background colour means the same for every picture.
    picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    if (picture.has_alpha()) picture = picture.flatten(VImage::option()->set("background", backgroundOf(background)));
    if (picture.bands() > 3) picture = picture.extract_band(0, VImage::option()->set("n", 3));
    return picture.cast(VIPS_FORMAT_UCHAR);
}

// The picture put on the 320 x 200 screen: bars of the background around it, or cut to fit.
VImage placedOnScreen(VImage picture, const Placement& placement, const Rgb& background) {
    const int width = static_cast<int>(kScreenWidth);
    const int height = static_cast<int>(kScreenHeight);
    if (placement.left < 0 || placement.top < 0) {
        picture = picture.extract_area(std::max(0, -placement.left), std::max(0, -placement.top),
                                       std::min(width, picture.width()), std::min(height, picture.height()));
    }
    return picture.embed(std::max(0, placement.left), std::max(0, placement.top), width, height,
                         VImage::option()
                             ->set("extend", VIPS_EXTEND_BACKGROUND)
                             ->set("background", backgroundOf(background)));
}

}  // namespace

bool startPictureLibrary(const char* programName, std::string& reason) {
    if (VIPS_INIT(programName) != 0) {
        reason = vipsErrorText();
        return false;
    }
    // Block every loader, then let the allowed ones through again; untrusted operations of
    // any other kind stay blocked.
    // A damaged picture makes libvips warn on stderr as well as fail; the failure is reported
    // once, by the tool, naming the file.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    vips_block_untrusted_set(TRUE);
    // Each picture is read once: libvips' cache of operations would only hold on to memory
    // from one picture of a batch to the next.
    vips_cache_set_max(0);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const AllowedLoader& allowed : kAllowedLoaders) vips_operation_block_set(allowed.className, FALSE);
    return true;
}

void stopPictureLibrary() { vips_shutdown(); }

LoadedFrame loadFrame(const std::string& path, const FrameSettings& settings) {
    std::array<char, 2> start{};
    std::size_t got = 0;
    // The loaders read a file more than once, and some read to its end: a device or a pipe
    // (/dev/zero, a FIFO nobody writes to) would keep them, or the opening, waiting for ever.
    std::error_code status;
    const std::filesystem::file_type type = std::filesystem::status(path, status).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory &&
        type != std::filesystem::file_type::not_found) {
        return failed(LoadFailure::CannotOpen, "not a regular file");
    }
    if (!readStart(path, start, got)) return failed(LoadFailure::CannotOpen, std::strerror(errno));
    const char* loader = vips_foreign_find_load(path.c_str());
    if (loader == nullptr) {
        vips_error_clear();
        return failed(LoadFailure::NotAPicture, "no known format");
    }
    if (!isAllowedLoader(loader, start, got)) {
        return failed(LoadFailure::NotAPicture, std::string("a format that is not allowed (") + loader + ")");
    }
    LoadedFrame loaded;
    try {
        // Opening reads the header only; the pixels are decoded when they are asked for.
        const VImage header = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        loaded.sourceWidth = header.width();
        loaded.sourceHeight = vips_image_get_page_height(header.get_image());
        const std::uint64_t pixels = static_cast<std::uint64_t>(loaded.sourceWidth) *
                                     static_cast<std::uint64_t>(loaded.sourceHeight);
        if (pixels > settings.pixelLimit) {
            return failed(LoadFailure::TooManyPixels,
                          std::to_string(loaded.sourceWidth) + " x " +
                              std::to_string(loaded.sourceHeight) + " is more than " +
                              std::to_string(settings.pixelLimit));
        }
        if (loaded.sourceWidth > kLongestSide || loaded.sourceHeight > kLongestSide) {
            return failed(LoadFailure::TooManyPixels,
                          std::to_string(loaded.sourceWidth) + " x " + std::to_string(loaded.sourceHeight) +
                              " has a side longer than " + std::to_string(kLongestSide));
        }
        // The orientation decides which way the picture stands, and so its placement.
        int width = loaded.sourceWidth;
        int height = loaded.sourceHeight;
        const int orientation = header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
        if (orientation >= 5 && orientation <= 8) std::swap(width, height);
        loaded.placement = placePicture(width, height, settings.fit, settings.aspect);

        const bool hasProfile = header.get_typeof(VIPS_META_ICC_NAME) != 0;
        const VImage screen = placedOnScreen(resizedPicture(path, loaded.placement, settings.background, hasProfile),
                                             loaded.placement, settings.background);
        std::size_t size = 0;
        void* memory = screen.write_to_memory(&size);
        if (size != kPixelCount * 3) {
            g_free(memory);
            return failed(LoadFailure::Damaged, "the decoded picture has an unexpected size");
        }
        std::memcpy(loaded.frame.pixels.data(), memory, size);
        g_free(memory);
    } catch (const VError& error) {
        vips_error_clear();
        return failed(LoadFailure::Damaged, oneLine(error.what()));
    }
    return loaded;
}

}  // namespace lumacoil::photo
