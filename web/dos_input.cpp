#include "web/dos_input.hpp"

#include <string>

#include "codec/bmp_layout.hpp"
#include "codec/picture.hpp"
#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::web {
namespace {

// The little-endian number of `size` bytes at `at`.
std::uint32_t little(std::span<const std::uint8_t> file, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | file[at + i];
    return value;
}

// A 320 x 200 picture of 8 bits a pixel by its header, the OS/2 core header's 16-bit fields or
// the others' 32-bit ones.
bool isDibcomsBmp(std::span<const std::uint8_t> file) {
    using namespace bmp_layout;
    if (file.size() < kBitsPerPixelAt + 2) return false;
    const bool core = little(file, kInfoHeaderSizeAt, 4) == kCoreHeaderSize;
    const std::uint32_t width = core ? little(file, kCoreWidthAt, 2) : little(file, kWidthAt, 4);
    // A negative height is a picture stored top row first: still 200 rows.
    const auto height = core ? static_cast<std::int32_t>(little(file, kCoreHeightAt, 2))
                             : static_cast<std::int32_t>(little(file, kHeightAt, 4));
    const std::uint32_t bits = little(file, core ? kCoreBitsPerPixelAt : kBitsPerPixelAt, 2);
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
