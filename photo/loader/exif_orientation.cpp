// The EXIF orientation, read by libexif: the JPEG, PNG and WebP decoders ask it of their EXIF
// blocks.
#include <libexif/exif-data.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "photo/loader/picture_decoder.hpp"

namespace lumacoil::photo {

// Anything unreadable, absent or out of range gives 1, the upright orientation, so a bad block
// never fails the picture.
int exifOrientation(Bytes exif) {
    // The length is given because the literal's zero bytes would otherwise end it after four
    // characters.
    constexpr std::string_view kExifHeader("Exif\0\0", 6);
    std::vector<std::uint8_t> block;
    const bool hasHeader = exif.size() >= kExifHeader.size() &&
                           std::equal(kExifHeader.begin(), kExifHeader.end(), exif.begin(),
                                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    // libexif expects this header before the data, and a block may come without it.
    if (!hasHeader) block.assign(kExifHeader.begin(), kExifHeader.end());
    block.insert(block.end(), exif.begin(), exif.end());
    if (block.size() > UINT32_MAX) return 1;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(
        exif_data_new_from_data(block.data(), static_cast<unsigned int>(block.size())), &exif_data_unref);
    if (!data) return 1;
    ExifEntry* entry = exif_data_get_entry(data.get(), EXIF_TAG_ORIENTATION);
    // The type and size are checked first because exif_get_short reads two bytes without knowing
    // how many there are.
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
    // The entry belongs to data and follows that block's own byte order.
    const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace lumacoil::photo
