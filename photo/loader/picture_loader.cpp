#include "photo/loader/picture_loader.hpp"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "photo/loader/decode_cost.hpp"
#include "photo/loader/library_modules.hpp"

namespace lumacoil::photo {

namespace {

using vips::VError;
using vips::VImage;
using vips::VSource;

// The loaders allowed, by operation class (to unblock them and to recognise the loader
// libvips finds for a file: "VipsForeignLoadPngSource" is the PNG loader's source variant).
constexpr std::array<const char*, 6> kAllowedLoaders{
    "VipsForeignLoadPng", "VipsForeignLoadJpeg", "VipsForeignLoadNsgif", "VipsForeignLoadWebp",
    "VipsForeignLoadTiff",
    "VipsForeignLoadMagick",  // for BMP only, from memory: see readBmp
};
constexpr std::size_t kSourceLoaders = 5;  // the first five, which read descriptors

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

bool isAllowedSourceLoader(std::string_view loader) {
    return std::any_of(kAllowedLoaders.begin(), kAllowedLoaders.begin() + kSourceLoaders,
                       [&](const char* allowed) { return loader.starts_with(allowed); });
}

// Blocks every loader, then lets the allowed ones through again; untrusted operations of any
// other kind stay blocked. libvips marks the classes it has, so this is done again once the
// modules held back at the start bring theirs.
void blockLoaders() {
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* allowed : kAllowedLoaders) vips_operation_block_set(allowed, FALSE);
}

// The modules held back at the start (see library_modules.hpp): ImageMagick's for a BMP, all
// of them for a file that libvips' own loaders do not know.
void loadBmpModule() {
    if (loadHeldBackModule("magick")) blockLoaders();
}

void loadModules() {
    if (loadHeldBackModules()) blockLoaders();
}

// The format of a loader that is not allowed, as a user knows it: "SVG" for svgload.
std::string formatOfLoader(const char* loaderClass) {
    const char* nickname = vips_nickname_find(g_type_from_name(loaderClass));
    std::string_view name = nickname != nullptr ? nickname : "";
    name = name.substr(0, name.find("load"));
    constexpr std::pair<std::string_view, std::string_view> kKnownNames[] = {
        {"jp2k", "JPEG 2000"}, {"jxl", "JPEG XL"}, {"heif", "HEIF or AVIF"}, {"magick", "read by ImageMagick only"},
        {"vips", "VIPS"},      {"rad", "Radiance"}, {"openslide", "OpenSlide"}};
    for (const auto& [nick, known] : kKnownNames) {
        if (name == nick) return std::string(known);
    }
    std::string format(name.empty() ? loaderClass : name);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return format;
}

// How much of a file is looked at to tell its format: the loaders' own tests need a few
// hundred bytes at most (an SVG's "<svg" may come after a long XML prologue).
constexpr std::size_t kSniffedBytes = 4096;

std::string_view sniffed(VipsSource* source) {
    unsigned char* start = nullptr;
    const gint64 got = vips_source_sniff_at_most(source, &start, kSniffedBytes);
    return got > 0 ? std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(got))
                   : std::string_view();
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

// 8-bit sRGB, flattened on the background, three bands. To 8-bit sRGB first (a 16-bit
// picture's alpha then runs to 255 as well), so that the background colour means the same for
// every picture.
VImage inScreenColours(VImage picture, const Rgb& background) {
    picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    if (picture.has_alpha()) picture = picture.flatten(VImage::option()->set("background", backgroundOf(background)));
    if (picture.bands() > 3) picture = picture.extract_band(0, VImage::option()->set("n", 3));
    return picture.cast(VIPS_FORMAT_UCHAR);
}

// Where the decoders read the picture: its descriptor, or for a BMP the bytes read from it.
class PictureInput {
public:
    PictureInput(VSource source, bool decodedInOrder) : source_(std::move(source)), decodedInOrder_(decodedInOrder) {}
    explicit PictureInput(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Its loader decodes it from the first row to the last on one thread (see FewerThreads).
    bool decodedInOrder() const { return decodedInOrder_; }

    // Opening reads the header only; the pixels are decoded when they are asked for.
    VImage header() const {
        vips::VOption* options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
        if (source_) return VImage::new_from_source(*source_, "", options);
        return VImage::new_from_buffer(bytes_.data(), bytes_.size(), "", options);
    }

    // The whole picture, decoded (for a small one, scaled in memory afterwards).
    VImage decoded() const {
        vips::VOption* options = VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
        if (source_) return VImage::new_from_source(*source_, "", options);
        return VImage::new_from_buffer(bytes_.data(), bytes_.size(), "", options);
    }

    VImage thumbnail(int width, vips::VOption* options) const {
        // libvips 8.14 does not pass fail_on on from a thumbnail of a source to its loader;
        // the loader's own options do (a string of ours, never anything from a file's name).
        if (source_) return VImage::thumbnail_source(*source_, width, options->set("option_string", "fail_on=truncated"));
        // The blob only points at the bytes, which outlive every image made from them here.
        VipsBlob* blob = vips_blob_new(nullptr, bytes_.data(), bytes_.size());
        try {
            VImage picture = VImage::thumbnail_buffer(blob, width, options);
            vips_area_unref(VIPS_AREA(blob));
            return picture;
        } catch (...) {
            vips_area_unref(VIPS_AREA(blob));
            throw;
        }
    }

private:
    std::optional<VSource> source_;
    std::vector<std::uint8_t> bytes_;
    bool decodedInOrder_ = false;
};

// libvips runs each pipeline on as many threads as the machine has cores. A picture its
// loader decodes in order on one thread (JPEG, PNG, WebP, GIF) keeps all but one of them
// waiting for rows, at a cost: a 12-megapixel JPEG's frame took a fifth longer on 15 threads
// than on two, the second of which resizes while the first decodes. A TIFF's tiles are
// decoded on every thread, and a BMP is resized on every thread once ImageMagick has
// decoded it whole: those keep libvips' number.
class FewerThreads {
public:
    explicit FewerThreads(bool fewer) : saved_(vips_concurrency_get()) {
        if (fewer) vips_concurrency_set(std::min(saved_, kThreadsForDecodingInOrder));
    }
    ~FewerThreads() { vips_concurrency_set(saved_); }
    FewerThreads(const FewerThreads&) = delete;
    FewerThreads& operator=(const FewerThreads&) = delete;

private:
    static constexpr int kThreadsForDecodingInOrder = 2;
    int saved_;
};

// Upright, sRGB, resized to the placement and flattened: the picture part of the frame.
// A picture with an ICC profile is converted through it to sRGB; one without is taken to be
// sRGB already and left as it is (a transform from an assumed profile would shift its colours).
VImage resizedPicture(const PictureInput& input, const Placement& placement, const Rgb& background,
                      bool hasProfile) {
    vips::VOption* options = VImage::option()
                                 ->set("height", placement.scaledHeight)
                                 ->set("size", VIPS_SIZE_FORCE)
                                 ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    if (hasProfile) options->set("export_profile", "srgb");
    return inScreenColours(input.thumbnail(placement.scaledWidth, options), background);
}

// Black or white, whichever differs more in lightness from the picture's outline: its opaque
// pixels (alpha of half or more) beside a transparent one, at the size it is shown.
Rgb backgroundAgainstOutline(const PictureInput& input, const Placement& placement, bool hasProfile) {
    vips::VOption* options = VImage::option()->set("height", placement.scaledHeight)->set("size", VIPS_SIZE_FORCE);
    if (hasProfile) options->set("export_profile", "srgb");
    VImage picture = input.thumbnail(placement.scaledWidth, options).colourspace(VIPS_INTERPRETATION_sRGB);
    picture = picture.cast(VIPS_FORMAT_UCHAR);
    if (picture.bands() != 4) return {};
    const int width = picture.width();
    const int height = picture.height();
    std::size_t size = 0;
    void* memory = picture.write_to_memory(&size);
    const auto* rgba = static_cast<const std::uint8_t*>(memory);
    const auto opaque = [&](int x, int y) { return rgba[4 * (std::size_t(y) * std::size_t(width) + std::size_t(x)) + 3] >= 128; };
    double lightness = 0;
    std::size_t outline = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!opaque(x, y)) continue;
            const bool bordersClear = (x > 0 && !opaque(x - 1, y)) || (x + 1 < width && !opaque(x + 1, y)) ||
                                      (y > 0 && !opaque(x, y - 1)) || (y + 1 < height && !opaque(x, y + 1));
            if (!bordersClear) continue;
            const std::uint8_t* p = rgba + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            lightness += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            ++outline;
        }
    }
    g_free(memory);
    const bool darkOutline = outline > 0 && lightness / static_cast<double>(outline) < 127.5;
    return darkOutline ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

// The whole picture upright and in the screen's colours, at its own size.
VImage uprightPicture(const PictureInput& input, const Rgb& background, bool hasProfile) {
    VImage picture = input.decoded();
    if (hasProfile) picture = picture.icc_transform("srgb", VImage::option()->set("embedded", true));
    return inScreenColours(picture.autorot(), background);
}

RgbPicture inMemory(const VImage& picture) {
    RgbPicture copy{picture.width(), picture.height(), {}};
    std::size_t size = 0;
    void* memory = picture.write_to_memory(&size);
    copy.pixels.resize(size / 3);
    std::memcpy(copy.pixels.data(), memory, copy.pixels.size() * 3);
    g_free(memory);
    return copy;
}

// The picture scaled to its placement in memory, as photo/scaling decides (pixel art in blocks,
// others with centred Lanczos 3); the placement of pixel art drawn in blocks becomes the
// blocks'. Returns false, leaving both alone, for a picture that libvips scales instead: one
// too large for memory, or one that is not enlarged (libvips shrinks a JPEG while decoding it),
// but with ScaleFilter::Nearest.
bool scaledInMemory(const PictureInput& input, const FrameSettings& settings, int width, int height, bool hasProfile,
                    Placement& placement, RgbPicture& scaled) {
    const bool enlarged = placement.scaledWidth > width || placement.scaledHeight > height;
    if (!enlarged && settings.filter != ScaleFilter::Nearest) return false;
    const std::optional<InMemoryScaling> scaling =
        inMemoryScaling(width, height, settings.fit, settings.aspect, settings.filter, placement);
    if (!scaling) return false;
    scaled = scaleInMemory(inMemory(uprightPicture(input, settings.background, hasProfile)), *scaling, settings.filter,
                           placement);
    return true;
}

// A large picture shrunk by repeating pixels, as asked with ScaleFilter::Nearest.
VImage shrunkToNearest(const PictureInput& input, const Placement& placement, const Rgb& background, bool hasProfile) {
    const VImage picture = uprightPicture(input, background, hasProfile);
    return picture.resize(double(placement.scaledWidth) / picture.width(),
                          VImage::option()
                              ->set("vscale", double(placement.scaledHeight) / picture.height())
                              ->set("kernel", VIPS_KERNEL_NEAREST));
}

// Reads a BMP's bytes from the source, no more than its header says it takes.
std::vector<std::uint8_t> readBmp(VipsSource* source, std::uint64_t extent) {
    const gint64 length = vips_source_length(source);
    const std::uint64_t wanted = length > 0 ? std::min(extent, static_cast<std::uint64_t>(length)) : extent;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
    if (vips_source_rewind(source) != 0) throw VError();
    std::size_t got = 0;
    while (got < bytes.size()) {
        const gint64 read = vips_source_read(source, bytes.data() + got, bytes.size() - got);
        if (read < 0) throw VError();
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

// The reason a picture of this size is refused, or none.
std::optional<std::string> tooLarge(std::int64_t width, std::int64_t height, std::uint64_t pixelLimit) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > pixelLimit) {
        return size + " is more than " + std::to_string(pixelLimit);
    }
    if (width > kLongestSide || height > kLongestSide) {
        return size + " has a side longer than " + std::to_string(kLongestSide);
    }
    return std::nullopt;
}

// Why decoding the picture would cost too much, read from its header (see decode_cost.hpp);
// none when it would not, or when the header cannot be read (its loader then refuses it).
std::optional<std::string> costOfDecoding(const char* loader, VipsSource* source) {
    const ReadAt readAt = [source](std::uint64_t offset, std::size_t size, void* to) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
            vips_source_seek(source, static_cast<gint64>(offset), SEEK_SET) < 0) {
            return false;
        }
        auto* bytes = static_cast<std::uint8_t*>(to);
        for (std::size_t got = 0; got < size;) {
            const gint64 read = vips_source_read(source, bytes + got, size - got);
            if (read <= 0) return false;
            got += static_cast<std::size_t>(read);
        }
        return true;
    };
    std::optional<std::string> refusal = decodeCost(loader, readAt);
    vips_error_clear();
    if (vips_source_rewind(source) != 0) throw VError();
    return refusal;
}

// The input the decoders read, once the file's start says it is a picture of an allowed
// format; otherwise the failure.
std::variant<PictureInput, LoadedFrame> pictureInput(VSource source, const FrameSettings& settings) {
    const std::string_view start = sniffed(source.get_source());
    if (start.starts_with("BM")) {
        loadBmpModule();
        std::string problem;
        const std::optional<BmpExtent> extent = bmpExtent(start, problem);
        if (!extent) return failed(problem.starts_with("BMP") ? LoadFailure::NotSupported : LoadFailure::Damaged, problem);
        if (auto refusal = tooLarge(extent->width, extent->height, settings.pixelLimit)) {
            return failed(LoadFailure::TooManyPixels, *refusal);
        }
        if (auto refusal = bmpCost(*extent)) return failed(LoadFailure::TooCostly, *refusal);
        return PictureInput(readBmp(source.get_source(), extent->bytes));
    }
    const char* loader = vips_foreign_find_load_source(source.get_source());
    if (loader == nullptr) {
        vips_error_clear();
        loadModules();
        loader = vips_foreign_find_load_source(source.get_source());
        vips_error_clear();
    }
    if (loader == nullptr) {
        // A format that libvips reads only from memory (ImageMagick's) is named by its start.
        const char* inMemory = start.empty() ? nullptr : vips_foreign_find_load_buffer(start.data(), start.size());
        vips_error_clear();
        if (inMemory != nullptr) return failed(LoadFailure::NotSupported, formatOfLoader(inMemory));
        return failed(LoadFailure::NotAPicture, "no known format");
    }
    if (!isAllowedSourceLoader(loader)) return failed(LoadFailure::NotSupported, formatOfLoader(loader));
    if (auto refusal = costOfDecoding(loader, source.get_source())) return failed(LoadFailure::TooCostly, *refusal);
    return PictureInput(std::move(source), !std::string_view(loader).starts_with("VipsForeignLoadTiff"));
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
    if (!startWithModulesHeldBack(programName)) {
        reason = vipsErrorText();
        return false;
    }
    // A damaged picture makes libvips warn on stderr as well as fail; the failure is reported
    // once, by the tool, naming the file.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    // Each picture is read once: libvips' cache of operations would only hold on to memory
    // from one picture of a batch to the next.
    vips_cache_set_max(0);
    blockLoaders();
    return true;
}

void stopPictureLibrary() { vips_shutdown(); }

LoadedFrame loadFrame(int descriptor, const FrameSettings& settings) {
    LoadedFrame loaded;
    try {
        std::variant<PictureInput, LoadedFrame> chosen = pictureInput(VSource::new_from_descriptor(descriptor), settings);
        if (auto* failure = std::get_if<LoadedFrame>(&chosen)) return std::move(*failure);
        const PictureInput& input = std::get<PictureInput>(chosen);
        const FewerThreads threads(input.decodedInOrder());
        const VImage header = input.header();
        loaded.sourceWidth = header.width();
        loaded.sourceHeight = vips_image_get_page_height(header.get_image());
        if (auto refusal = tooLarge(loaded.sourceWidth, loaded.sourceHeight, settings.pixelLimit)) {
            return failed(LoadFailure::TooManyPixels, *refusal);
        }
        // The orientation decides which way the picture stands, and so its placement.
        int width = loaded.sourceWidth;
        int height = loaded.sourceHeight;
        const int orientation = header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
        if (orientation >= 5 && orientation <= 8) std::swap(width, height);
        loaded.placement = placePicture(width, height, settings.fit, settings.aspect);

        const bool hasProfile = header.get_typeof(VIPS_META_ICC_NAME) != 0;
        FrameSettings used = settings;
        if (settings.contrastingBackground && header.has_alpha()) {
            used.background = backgroundAgainstOutline(input, loaded.placement, hasProfile);
        }
        loaded.background = used.background;
        // Outlives `screen`, which reads it.
        RgbPicture scaled;
        VImage picture;
        if (scaledInMemory(input, used, width, height, hasProfile, loaded.placement, scaled)) {
            picture = VImage::new_from_memory(scaled.pixels.data(), scaled.pixels.size() * 3, scaled.width,
                                              scaled.height, 3, VIPS_FORMAT_UCHAR);
        } else if (used.filter == ScaleFilter::Nearest) {
            picture = shrunkToNearest(input, loaded.placement, used.background, hasProfile);
        } else {
            picture = resizedPicture(input, loaded.placement, used.background, hasProfile);
        }
        const VImage screen = placedOnScreen(picture, loaded.placement, used.background);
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
