
/*
 * Tells a picture's format from its first bytes, without decoding anything. pictureFormat compares
 * them with the signatures of the formats that have a decoder, then with a table of formats that
 * can only be named, and last looks for SVG markup. The first match wins, and only an Other result
 * writes the caller's name.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "photo/loader/decode_limits.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

namespace {

using namespace std::string_view_literals;

// A file too short for the prefix is no match, and nothing is read past its end: "WEBP" at 8 needs
// 12 bytes. The characters are compared as unsigned, since where char is signed \x89 would be
// negative and never equal the byte 137.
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
// The sv suffix keeps zero bytes in the length: as a plain C string the first signature would be
// empty and match every file. The ftyp entries start at 4 because the box's size, which varies,
// comes before.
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
    // An empty or blank start gives npos and is no drawing.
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
    // The search stops at 4096 bytes, so a large unknown file is not scanned whole.
    if (isSvg(start.first(std::min<std::size_t>(start.size(), 4096)))) {
        name = "SVG";
        return PictureFormat::Other;
    }
    return PictureFormat::Unknown;
}

}  // namespace lumacoil::photo
