#include "photo/names/dos_name.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace lumacoil::photo {

namespace {

// Besides A-Z and 0-9, the characters DOS accepts in a file name.
constexpr std::string_view kDosPunctuation = "!#$%&'()-@^_{}~`";

constexpr std::array<std::string_view, 23> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3",   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// The base letters of the accented Latin letters (Latin-1 and Latin Extended-A), in ranges of
// code points that share one. A table of our own rather than a Unicode library: it is all the
// rule needs, and it must run in the browser page's build as well.
struct BaseLetters {
    char32_t first;
    char32_t last;
    std::string_view base;
};
constexpr std::array<BaseLetters, 50> kBaseLetters{{
    {0xC0, 0xC5, "A"},   {0xC6, 0xC6, "AE"},  {0xC7, 0xC7, "C"},   {0xC8, 0xCB, "E"},   {0xCC, 0xCF, "I"},
    {0xD0, 0xD0, "D"},   {0xD1, 0xD1, "N"},   {0xD2, 0xD6, "O"},   {0xD8, 0xD8, "O"},   {0xD9, 0xDC, "U"},
    {0xDD, 0xDD, "Y"},   {0xDF, 0xDF, "SS"},  {0xE0, 0xE5, "A"},   {0xE6, 0xE6, "AE"},  {0xE7, 0xE7, "C"},
    {0xE8, 0xEB, "E"},   {0xEC, 0xEF, "I"},   {0xF0, 0xF0, "D"},   {0xF1, 0xF1, "N"},   {0xF2, 0xF6, "O"},
    {0xF8, 0xF8, "O"},   {0xF9, 0xFC, "U"},   {0xFD, 0xFD, "Y"},   {0xFF, 0xFF, "Y"},   {0x100, 0x105, "A"},
    {0x106, 0x10D, "C"}, {0x10E, 0x111, "D"}, {0x112, 0x11B, "E"}, {0x11C, 0x123, "G"}, {0x124, 0x127, "H"},
    {0x128, 0x131, "I"}, {0x132, 0x133, "IJ"}, {0x134, 0x135, "J"}, {0x136, 0x138, "K"}, {0x139, 0x142, "L"},
    {0x143, 0x14B, "N"}, {0x14C, 0x151, "O"}, {0x152, 0x153, "OE"}, {0x154, 0x159, "R"}, {0x15A, 0x161, "S"},
    {0x162, 0x167, "T"}, {0x168, 0x173, "U"}, {0x174, 0x175, "W"}, {0x176, 0x178, "Y"}, {0x179, 0x17E, "Z"},
    {0x17F, 0x17F, "S"}, {0x1CD, 0x1CE, "A"}, {0x1CF, 0x1D0, "I"}, {0x1D1, 0x1D2, "O"}, {0x1D3, 0x1DC, "U"},
}};

// The next code point of UTF-8 text, or none for a byte that does not start a valid one (it
// is then skipped alone). A name from a file system may hold any bytes.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    if (length == 0 || lead >= 0xF5 || at + length > text.size()) return std::nullopt;
    char32_t point = lead & (0x3FU >> length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        point = (point << 6) | (next & 0x3FU);
    }
    at += length;
    return point;
}

// What a code point becomes in a DOS name: itself upper case, its base letter, or nothing.
// Combining accents (how macOS stores "é": "e" and U+0301) are dropped after their letter.
std::string_view dosCharacters(char32_t point, char& single) {
    if (point < 0x80) {
        single = static_cast<char>(point >= 'a' && point <= 'z' ? point - 'a' + 'A' : point);
        const bool allowed = (single >= 'A' && single <= 'Z') || (single >= '0' && single <= '9') ||
                             kDosPunctuation.find(single) != std::string_view::npos;
        return allowed ? std::string_view(&single, 1) : std::string_view();
    }
    for (const BaseLetters& letters : kBaseLetters) {
        if (point >= letters.first && point <= letters.last) return letters.base;
    }
    return {};
}

// The file name without its folders and its last extension (a leading dot is no extension).
std::string_view stemOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return name;
}

// The base with a number in its last places, kept within eight characters.
std::string numbered(const std::string& base, unsigned number) {
    const std::string digits = std::to_string(number);
    return base.substr(0, std::min(base.size(), kDosBaseLength - digits.size())) + digits;
}

}  // namespace

bool isDosDeviceName(std::string_view base) {
    return std::find(kDeviceNames.begin(), kDeviceNames.end(), base) != kDeviceNames.end();
}

std::string dosBaseName(std::string_view pictureFileName) {
    const std::string_view stem = stemOf(pictureFileName);
    std::string base;
    for (std::size_t at = 0; at < stem.size() && base.size() < kDosBaseLength;) {
        const std::optional<char32_t> point = nextCodePoint(stem, at);
        if (!point) continue;
        char single = 0;
        base += dosCharacters(*point, single);
    }
    if (base.size() > kDosBaseLength) base.resize(kDosBaseLength);
    if (base.empty()) base = kNameWhenNothingIsLeft;
    // A device's name with a digit after it is a file's again (CON1, COM11).
    if (isDosDeviceName(base)) base = numbered(base, 1);
    return base;
}

ProgramNames programNamesFor(std::string_view pictureFileName) {
    const std::string base = dosBaseName(pictureFileName);
    return {.base = base, .program = base + std::string(kViewerExtension),
            .rawImage = base + std::string(kRawImageExtension), .bmp = base + std::string(kBmpExtension)};
}

std::string DosNames::give(std::string_view pictureFileName, std::string_view folder) {
    const std::string base = dosBaseName(pictureFileName);
    std::string key(folder);
    key += '\0';
    std::string name = base;
    for (unsigned number = 1; given_.contains(key + name) || isDosDeviceName(name); ++number) {
        name = numbered(base, number);
    }
    given_.insert(key + name);
    return name + std::string(kViewerExtension);
}

}  // namespace lumacoil::photo
