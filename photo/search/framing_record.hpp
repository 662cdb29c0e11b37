// What the browser page's scripts learn of a picture once it is framed, as a record of plain
// bytes: where the picture lies on the screen (the search's goal needs its bars and area), its
// size as stored in its file, and the background it was framed on (imgcom's `auto` picks one).
#pragma once

#include <cstdint>
#include <vector>

#include "photo/frame/frame.hpp"
#include "photo/frame/framing.hpp"
#include "photo/search/record_layout.hpp"

namespace lumacoil::photo {

struct FramingRecord {
    std::int32_t scaledWidth = 0;
    std::int32_t scaledHeight = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t hasBars = 0;
    std::int32_t area[4] = {};  // left, top, width, height: the part of the screen the picture covers
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t background[3] = {};  // red, green, blue
};

inline constexpr RecordField kFramingRecordFields[] = {
    LUMACOIL_RECORD_FIELD(FramingRecord, scaledWidth), LUMACOIL_RECORD_FIELD(FramingRecord, scaledHeight),
    LUMACOIL_RECORD_FIELD(FramingRecord, left),        LUMACOIL_RECORD_FIELD(FramingRecord, top),
    LUMACOIL_RECORD_FIELD(FramingRecord, hasBars),     LUMACOIL_RECORD_FIELD(FramingRecord, area),
    LUMACOIL_RECORD_FIELD(FramingRecord, sourceWidth), LUMACOIL_RECORD_FIELD(FramingRecord, sourceHeight),
    LUMACOIL_RECORD_FIELD(FramingRecord, background),
};
static_assert(layoutFits(kFramingRecordFields, sizeof(FramingRecord)));
inline constexpr RecordLayout kFramingRecordLayout{"framing", sizeof(FramingRecord), kFramingRecordFields};

// The record of a picture of sourceWidth x sourceHeight placed as `placement` on `background`,
// as its bytes.
[[nodiscard]] std::vector<std::uint8_t> framingRecordOf(const Placement& placement, int sourceWidth, int sourceHeight,
                                                        Rgb background);

}  // namespace lumacoil::photo
