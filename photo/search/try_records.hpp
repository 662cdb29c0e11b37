// A try and its result as records of plain bytes, for a search whose tries run in another
// module than its plan (the browser page's workers, each a wasm module of its own). The same
// build reads what it wrote, so a double goes as its eight bytes and comes back the same; what
// comes back is still checked, since a damaged record must not become a try.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "photo/search/record_layout.hpp"
#include "photo/search/search_tries.hpp"

namespace lumacoil::photo {

struct TryRecord {
    std::uint64_t id = 0;
    std::int32_t colours = 0;
    std::uint32_t method = 0;  // which of RemapMethod's alternatives
    double setting = 0;        // its byte price or tolerance
    double dither = 0;         // the greedy one's and the quantizer's
    double colourGuard = 0;    // the SSIM-aware one's, with its rounds, colour first and lead price
    std::int32_t rounds = 0;
    std::uint32_t colourFirst = 0;
    std::uint32_t hasLeadPrice = 0;
    double leadPrice = 0;
    std::uint32_t dacLevels = 0;  // the quantizer's (DacLevels); its colours are the try's
    std::uint32_t hasBars = 0;
    std::uint8_t background[4] = {};
    std::uint32_t area[4] = {};  // left, top, width, height: the part scored
    std::uint32_t hasBlocks = 0;
    std::uint32_t blocks[6] = {};  // left, top, width, height, across, down: the whole blocks
    std::uint32_t measureArtefacts = 1;
    std::uint32_t hasPrepare = 0;  // the SSIM-aware lead made ahead (Try::prepare): its settings
    std::int32_t prepareRounds = 0;
    double prepareBytePrice = 0;
    double prepareColourGuard = 0;
    std::uint32_t prepareColourFirst = 0;
    std::uint32_t prepareHasLeadPrice = 0;
    double prepareLeadPrice = 0;
};

// The try record's fields as the page's scripts may read them (its worker pool sends a try to a
// worker that has made its colour count's palette).
inline constexpr RecordField kTryRecordFields[] = {
    LUMACOIL_RECORD_FIELD(TryRecord, id),          LUMACOIL_RECORD_FIELD(TryRecord, colours),
    LUMACOIL_RECORD_FIELD(TryRecord, method),      LUMACOIL_RECORD_FIELD(TryRecord, setting),
    LUMACOIL_RECORD_FIELD(TryRecord, dither),      LUMACOIL_RECORD_FIELD(TryRecord, colourGuard),
    LUMACOIL_RECORD_FIELD(TryRecord, rounds),      LUMACOIL_RECORD_FIELD(TryRecord, colourFirst),
    LUMACOIL_RECORD_FIELD(TryRecord, hasLeadPrice), LUMACOIL_RECORD_FIELD(TryRecord, leadPrice),
    LUMACOIL_RECORD_FIELD(TryRecord, hasBars),     LUMACOIL_RECORD_FIELD(TryRecord, background),
    LUMACOIL_RECORD_FIELD(TryRecord, area),        LUMACOIL_RECORD_FIELD(TryRecord, hasBlocks),
    LUMACOIL_RECORD_FIELD(TryRecord, blocks),
};
static_assert(layoutFits(kTryRecordFields, sizeof(TryRecord)));
inline constexpr RecordLayout kTryRecordLayout{"try", sizeof(TryRecord), kTryRecordFields};

struct ResultRecord {
    TryRecord attempt;
    std::uint64_t paletteSize = 0;     // the search's count, as --explain's table shows it
    std::uint64_t paletteColours = 0;  // the DAC colours that follow: with bars, the background may be one more
    std::uint64_t bytes = 0;
    std::uint32_t compressed = 0;
    std::uint32_t pixelCount = 0;
    double ssim = 0;
    double psnr = 0;
    double banding = 0;
    double seenBands = 0;  // the visible artefacts, which the choice of dither goes by
    double seenNoise = 0;
    // Followed by paletteColours DAC colours (3 bytes each), then pixelCount indices.
};

// A palette one store made for the search (PaletteStore::Entry), for another store of the same
// frame: the colour count it was made for, then paletteColours DAC colours (3 bytes each),
// pixelCount nearest indices and pixelCount distances (each a float's four bytes, as this
// build stores it).
struct PaletteRecord {
    std::int32_t colours = 0;
    std::uint32_t paletteColours = 0;
    std::uint32_t pixelCount = 0;
    std::uint32_t unused = 0;
};

struct MadePalette {
    int colours = 0;
    PaletteStore::Entry entry;
};

// An SSIM-aware lead one store made (PaletteStore::ssimAwareLead), for another store of the
// same frame: its key (PaletteStore::LeadKey), then paletteColours DAC colours (3 bytes each),
// pixelCount indices, paletteColours run-coded flags (a byte each) and pixelCount targets (each
// its six floats, as this build stores them).
struct LeadRecord {
    std::int32_t colours = 0;
    std::int32_t rounds = 0;
    double colourGuard = 0;
    std::uint32_t colourFirst = 0;
    std::uint32_t paletteColours = 0;
    double price = 0;
    std::uint32_t pixelCount = 0;
    std::uint32_t unused = 0;
};

struct MadeLead {
    PaletteStore::LeadKey key;
    SsimAwareLead lead;
};

// A try as its record's bytes, and back; nothing when the bytes are not a try's record.
[[nodiscard]] std::vector<std::uint8_t> tryRecordOf(const Try& attempt);
[[nodiscard]] std::optional<Try> tryOfRecord(std::span<const std::uint8_t> bytes);

// A try's result as its record with the palette and indices after it, and back; nothing when
// the bytes are not such a record.
[[nodiscard]] std::vector<std::uint8_t> resultRecordOf(const TryResult& result);
[[nodiscard]] std::optional<TryResult> resultOfRecord(std::span<const std::uint8_t> bytes);

// A made palette as its record, and back; nothing when the bytes are not such a record (an
// index past the palette or a distance that is not one among them).
[[nodiscard]] std::vector<std::uint8_t> paletteRecordOf(int colours, const PaletteStore::Entry& entry);
[[nodiscard]] std::optional<MadePalette> paletteOfRecord(std::span<const std::uint8_t> bytes);

// A made lead as its record, and back; nothing when the bytes are not such a record (an index
// past the palette, a target that is not a number).
[[nodiscard]] std::vector<std::uint8_t> leadRecordOf(const PaletteStore::LeadKey& key, const SsimAwareLead& lead);
[[nodiscard]] std::optional<MadeLead> leadOfRecord(std::span<const std::uint8_t> bytes);

}  // namespace lumacoil::photo
