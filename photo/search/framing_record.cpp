/*
 * Flattens a framed picture's placement, stored size and background into one fixed record and
 * hands back its raw bytes.
 */
#include "photo/search/framing_record.hpp"

#include "photo/quality/picture_quality.hpp"

namespace lumacoil::photo {

std::vector<std::uint8_t> framingRecordOf(const Placement& placement, int sourceWidth, int sourceHeight,
                                          Rgb background) {
    FramingRecord record;
    record.scaledWidth = placement.scaledWidth;
    record.scaledHeight = placement.scaledHeight;
    record.left = placement.left;
    record.top = placement.top;
    record.hasBars = placement.hasBars() ? 1 : 0;
    const PictureArea area = pictureArea(placement);
    record.area[0] = static_cast<std::int32_t>(area.left);
    record.area[1] = static_cast<std::int32_t>(area.top);
    record.area[2] = static_cast<std::int32_t>(area.width);
    record.area[3] = static_cast<std::int32_t>(area.height);
    record.sourceWidth = sourceWidth;
    record.sourceHeight = sourceHeight;
    record.background[0] = background.red;
    record.background[1] = background.green;
    record.background[2] = background.blue;
    // Every field is a 32-bit integer, so the 14 values lie without padding in 56 bytes, in the
    // machine's own byte order. The vector copies them, so the result outlives the local record.
    const auto* start = reinterpret_cast<const std::uint8_t*>(&record);
    return {start, start + sizeof record};
}

}  // namespace lumacoil::photo
