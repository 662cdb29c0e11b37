#include "web/dos_input.hpp"

#include <string>

#include "codec/picture.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::web {
namespace {

// A Windows bitmap's header fields, little-endian. OS/2's bitmaps have a 12-byte information
// header with 16-bit sizes; the others one of 40 bytes or more with 32-bit ones.
constexpr std::size_t kInfoHeaderSizeAt = 14;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kOs2HeightAt = 20;
constexpr std::size_t kOs2BitsAt = 24;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitsAt = 28;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;

std::uint32_t little(std::span<const std::uint8_t> file, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | file[at + i];
    return value;
}

bool isDibcomsBmp(std::span<const std::uint8_t> file) {
    if (file.size() < kBitsAt + 2) return false;
    const bool os2 = little(file, kInfoHeaderSizeAt, 4) == kOs2InfoHeaderSize;
    const std::uint32_t width = os2 ? little(file, kWidthAt, 2) : little(file, kWidthAt, 4);
    // A negative height is a picture stored top row first: still 200 rows.
    const auto height = os2 ? static_cast<std::int32_t>(little(file, kOs2HeightAt, 2))
                            : static_cast<std::int32_t>(little(file, kHeightAt, 4));
    const std::uint32_t bits = little(file, os2 ? kOs2BitsAt : kBitsAt, 2);
    constexpr auto kRows = static_cast<std::int32_t>(kScreenHeight);
    return width == kScreenWidth && (height == kRows || height == -kRows) && bits == 8;
}

}  // namespace

DosTool dosToolFor(std::span<const std::uint8_t> file) {
    std::string otherFormat;
    const photo::PictureFormat format = photo::pictureFormat(file, otherFormat);
    if (format == photo::PictureFormat::Unknown && file.size() == kRawImageSize) return DosTool::Pixcom;
    if (format == photo::PictureFormat::Bmp && isDibcomsBmp(file)) return DosTool::Dibcom;
    return DosTool::None;
}

}  // namespace lumacoil::web
