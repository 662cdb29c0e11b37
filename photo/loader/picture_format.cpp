#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

using namespace std::string_view_literals;

bool startsWith(Bytes bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Formats that are pictures but not read here, by their signatures, with the names users know.
struct OtherFormat {
    std::string_view signature;
    std::size_t at;
    std::string_view name;
};
constexpr std::array<OtherFormat, 12> kOtherFormats{{
    {"\x00\x00\x00\x0CjP  "sv, 0, "JPEG 2000"},
    {"\xFF\x4F\xFF\x51"sv, 0, "JPEG 2000"},
    {"\xFF\x0A"sv, 0, "JPEG XL"},
    {"\x00\x00\x00\x0CJXL "sv, 0, "JPEG XL"},
    {"ftypheic"sv, 4, "HEIF or AVIF"},
    {"ftypheix"sv, 4, "HEIF or AVIF"},
    {"ftypmif1"sv, 4, "HEIF or AVIF"},
    {"ftypmsf1"sv, 4, "HEIF or AVIF"},
    {"ftypavif"sv, 4, "HEIF or AVIF"},
    {"%PDF"sv, 0, "PDF"},
    {"8BPS"sv, 0, "PSD"},
    {"#?RADIANCE"sv, 0, "Radiance"},
}};

// An SVG drawing: XML (perhaps after a byte-order mark and a prologue) whose start holds "<svg".
bool isSvg(Bytes start) {
    const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    const std::size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first == std::string_view::npos || text[first] != '<') return false;
    return text.find("<svg") != std::string_view::npos;
}

}  // namespace

PictureFormat pictureFormat(Bytes start, std::string& name) {
    if (startsWith(start, "\x89PNG\r\n\x1A\n")) return PictureFormat::Png;
    if (startsWith(start, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    if (startsWith(start, "GIF87a") || startsWith(start, "GIF89a")) return PictureFormat::Gif;
    if (startsWith(start, "RIFF") && startsWith(start, "WEBP", 8)) return PictureFormat::WebP;
    if (startsWith(start, "II*\0"sv) || startsWith(start, "MM\0*"sv) || startsWith(start, "II+\0"sv) ||
        startsWith(start, "MM\0+"sv)) {
        return PictureFormat::Tiff;
    }
    if (startsWith(start, "BM")) return PictureFormat::Bmp;
    for (const OtherFormat& other : kOtherFormats) {
        if (startsWith(start, other.signature, other.at)) {
            name = other.name;
            return PictureFormat::Other;
        }
    }
    // An ISO media file of another brand (AVIF's "avis", HEIF's sequences) is still one of them.
    if (startsWith(start, "ftyp", 4) && (startsWith(start, "hei", 8) || startsWith(start, "hev", 8) ||
                                          startsWith(start, "avi", 8))) {
        name = "HEIF or AVIF";
        return PictureFormat::Other;
    }
    if (isSvg(start.first(std::min<std::size_t>(start.size(), 4096)))) {
        name = "SVG";
        return PictureFormat::Other;
    }
    return PictureFormat::Unknown;
}

DecodeFailure decodePicture(PictureFormat format, Bytes file, PictureReceiver& receiver) {
    switch (format) {
        case PictureFormat::Png: return decodePng(file, receiver);
        case PictureFormat::Jpeg: return decodeJpeg(file, receiver);
        case PictureFormat::Gif: return decodeGif(file, receiver);
        case PictureFormat::WebP: return decodeWebP(file, receiver);
        case PictureFormat::Tiff: return decodeTiff(file, receiver);
        case PictureFormat::Bmp: return decodeBmp(file, receiver);
        case PictureFormat::Other:
        case PictureFormat::Unknown: break;
    }
    return {LoadFailure::NotAPicture, "no known format"};
}

DecodeFailure heldTooMuch(std::uint64_t bytes, const char* what) {
    if (bytes <= kMostHeldBytes) return {};
    return {LoadFailure::TooCostly, std::string(what) + " of " + std::to_string(bytes >> 20) +
                                        " MB held whole, more than " + std::to_string(kMostHeldBytes >> 20)};
}

int exifOrientation(Bytes exif) {
    constexpr std::string_view kExifHeader = "Exif\0\0"sv;
    std::vector<std::uint8_t> block;
    if (!startsWith(exif, kExifHeader)) block.assign(kExifHeader.begin(), kExifHeader.end());
    block.insert(block.end(), exif.begin(), exif.end());
    if (block.size() > UINT32_MAX) return 1;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
        exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size())), &exif_data_unref);
    if (!data) return 1;
    ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace lumacoil::photo
