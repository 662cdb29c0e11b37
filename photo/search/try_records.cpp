/*
 * Packs tries, results, palettes and leads into bytes and unpacks them again. A record is a struct
 * copied whole, followed, except for a bare try, by its arrays in a set order with nothing between
 * them. The readers of those arrays first check the struct's counts against fixed ranges and the
 * buffer's exact length against the counts, then walk one pointer through the arrays. The writer
 * and reader of a kind must therefore change together, both in what a field means and in the order
 * of the arrays.
 */
#include "photo/search/try_records.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include "codec/picture.hpp"

namespace lumacoil::photo {

namespace {

// Copies the struct's memory as it lies, padding included, so a record must be trivially copyable
// and hold no pointers, and its bytes can be read only with the same layout.
template <typename Record>
void append(std::vector<std::uint8_t>& bytes, const Record& record) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(&record);
    bytes.insert(bytes.end(), start, start + sizeof record);
}

template <typename Record>
std::optional<Record> readRecord(std::span<const std::uint8_t> bytes) {
    // Only too few bytes are refused here: records with arrays behind them are longer, and their
    // readers check the full length.
    if (bytes.size() < sizeof(Record)) return std::nullopt;
    Record record;
    // Copied rather than cast, since the bytes may not be aligned for the record's doubles.
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// An SSIM-aware remap's settings as a record holds them: the try's own method, and the lead
// it makes ahead, are both kept so.
SsimAwareRemap ssimAwareOf(double bytePrice, std::int32_t rounds, double colourGuard, std::uint32_t colourFirst,
                           std::uint32_t hasLeadPrice, double leadPrice) {
    // The flag lets a lead price of 0 differ from none: flag 1 with price 0 gives an optional
    // holding 0, flag 0 gives an empty one.
    return SsimAwareRemap{.bytePrice = bytePrice,
                          .rounds = rounds,
                          .colourGuard = colourGuard,
                          .colourFirst = colourFirst != 0,
                          .leadPrice = hasLeadPrice != 0 ? std::optional<double>(leadPrice) : std::nullopt};
}

TryRecord plainTryRecord(const Try& attempt) {
    // Fields that the try's method does not use keep their defaults, which lie within the ranges
    // tryOfRecord checks.
    TryRecord record;
    record.id = attempt.id;
    record.colours = attempt.colours;
    record.setting = settingOf(attempt.remap);
    // The variant's index is the number written, so reordering RemapMethod's alternatives means
    // changing the cases in tryFromRecord too.
    record.method = static_cast<std::uint32_t>(attempt.remap.index());
    if (const auto* greedy = std::get_if<GreedyRemap>(&attempt.remap)) record.dither = greedy->dither;
    if (const auto* quantizer = std::get_if<QuantizerRemap>(&attempt.remap)) {
        record.dither = quantizer->dither;
        record.dacLevels = static_cast<std::uint32_t>(quantizer->levels);
    }
    if (const auto* aware = std::get_if<SsimAwareRemap>(&attempt.remap)) {
        record.colourGuard = aware->colourGuard;
        record.rounds = aware->rounds;
        record.colourFirst = aware->colourFirst ? 1 : 0;
        record.hasLeadPrice = aware->leadPrice ? 1 : 0;
        record.leadPrice = aware->leadPrice.value_or(0);
    }
    record.hasBars = attempt.hasBars ? 1 : 0;
    record.background[0] = attempt.background.red;
    record.background[1] = attempt.background.green;
    record.background[2] = attempt.background.blue;
    record.area[0] = static_cast<std::uint32_t>(attempt.area.left);
    record.area[1] = static_cast<std::uint32_t>(attempt.area.top);
    record.area[2] = static_cast<std::uint32_t>(attempt.area.width);
    record.area[3] = static_cast<std::uint32_t>(attempt.area.height);
    record.measureArtefacts = attempt.measureArtefacts ? 1 : 0;
    if (const auto& b = attempt.blocks) {
        record.hasBlocks = 1;
        const std::size_t grid[6] = {b->left, b->top, b->width, b->height, b->across, b->down};
        for (int i = 0; i < 6; ++i) record.blocks[i] = static_cast<std::uint32_t>(grid[i]);
    }
    if (const auto& p = attempt.prepare) {
        record.hasPrepare = 1;
        record.prepareRounds = p->rounds;
        record.prepareBytePrice = p->bytePrice;
        record.prepareColourGuard = p->colourGuard;
        record.prepareColourFirst = p->colourFirst ? 1 : 0;
        record.prepareHasLeadPrice = p->leadPrice ? 1 : 0;
        record.prepareLeadPrice = p->leadPrice.value_or(0);
    }
    return record;
}

Try tryFromRecord(const TryRecord& record) {
    Try attempt;
    attempt.id = static_cast<std::size_t>(record.id);
    attempt.colours = record.colours;
    attempt.measureArtefacts = record.measureArtefacts != 0;
    // Every method the search can give out must cross, with all its settings: a new one has to
    // be added here (a try made from a record without it would not be the try given out).
    static_assert(std::variant_size_v<RemapMethod> == 4);
    // The five settings in ssimAwareOf account for the 48 bytes when doubles are aligned to eight:
    // 8 for the price, 4 and 4 of padding for the rounds, 8 for the guard, 1 and 7 of padding for
    // the flag, 16 for the optional.
    static_assert(sizeof(SsimAwareRemap) == 48, "a new setting of the SSIM-aware remap must cross too");
    switch (record.method) {
        case 1: attempt.remap = GreedyRemap{.tolerance = record.setting, .dither = record.dither}; break;
        case 2:
            attempt.remap = ssimAwareOf(record.setting, record.rounds, record.colourGuard, record.colourFirst,
                                        record.hasLeadPrice, record.leadPrice);
            break;
        case 3:
            attempt.remap = QuantizerRemap{.colours = record.colours, .dither = record.dither,
                                           .levels = static_cast<DacLevels>(record.dacLevels)};
            break;
        default: attempt.remap = CheapestRemap{.bytePrice = record.setting}; break;
    }
    attempt.hasBars = record.hasBars != 0;
    attempt.background = {record.background[0], record.background[1], record.background[2]};
    attempt.area = {record.area[0], record.area[1], record.area[2], record.area[3]};
    if (record.hasBlocks != 0) {
        const auto* b = record.blocks;
        attempt.blocks = BlockGrid{.left = b[0], .top = b[1], .width = b[2], .height = b[3], .across = b[4], .down = b[5]};
    }
    if (record.hasPrepare != 0) {
        attempt.prepare = ssimAwareOf(record.prepareBytePrice, record.prepareRounds, record.prepareColourGuard,
                                      record.prepareColourFirst, record.prepareHasLeadPrice, record.prepareLeadPrice);
    }
    return attempt;
}

// Whole blocks, when a record has them, lie on the screen: a try makes each one colour.
bool blocksOnScreen(const TryRecord& record) {
    if (record.hasBlocks == 0) return true;
    const std::uint32_t* b = record.blocks;
    // Width times across is the grid's reach: left 4, width 8 and across 10 end at column 84. The
    // end may equal kScreenWidth but not pass it. In 32 bits a huge grid could wrap round to a
    // small one; in 64 bits even the largest values fit, as (2^32 - 1)^2 + 2^32 - 1 is 2^64 -
    // 2^32.
    return b[2] >= 1 && b[3] >= 1 && std::uint64_t(b[0]) + std::uint64_t(b[2]) * b[4] <= kScreenWidth &&
           std::uint64_t(b[1]) + std::uint64_t(b[3]) * b[5] <= kScreenHeight;
}

}  // namespace

std::vector<std::uint8_t> tryRecordOf(const Try& attempt) {
    std::vector<std::uint8_t> bytes;
    append(bytes, plainTryRecord(attempt));
    return bytes;
}

std::optional<Try> tryOfRecord(std::span<const std::uint8_t> bytes) {
    const auto record = readRecord<TryRecord>(bytes);
    // The dither test is a negated range so that NaN is refused: both comparisons are false for
    // it, whereas testing for below 0 or above 1 would let it by. Nearest serves as the highest
    // DacLevels value, so a level added after it needs this bound moved. The area's sums are
    // widened first, since a left of 4294967295 and a width of 2 would wrap to 1 in 32 bits. The
    // prepare rounds are checked even when hasPrepare is 0.
    if (!record || record->colours < 2 || record->colours > 256 || record->method > 3 ||
        record->dacLevels > static_cast<std::uint32_t>(DacLevels::Nearest) || !(record->dither >= 0 && record->dither <= 1) ||
        record->rounds < 0 || record->rounds > 16 || record->prepareRounds < 0 || record->prepareRounds > 16 ||
        std::uint64_t(record->area[0]) + record->area[2] > kScreenWidth ||
        std::uint64_t(record->area[1]) + record->area[3] > kScreenHeight || !blocksOnScreen(*record)) {
        return std::nullopt;
    }
    return tryFromRecord(*record);
}

std::vector<std::uint8_t> resultRecordOf(const TryResult& result) {
    ResultRecord record;
    // A result carries just the id, colours and remap of its try; the other try fields stay at
    // their defaults, and resultOfRecord takes back those three alone.
    Try attempt;
    attempt.id = result.id;
    attempt.colours = result.candidate.colours;
    attempt.remap = result.candidate.remap;
    record.attempt = plainTryRecord(attempt);
    record.paletteSize = result.candidate.paletteSize;
    record.paletteColours = result.palette.colours.size();
    record.bytes = result.candidate.bytes;
    record.compressed = result.candidate.compressed ? 1 : 0;
    record.pixelCount = static_cast<std::uint32_t>(result.indices.size());
    record.ssim = result.candidate.quality.ssim;
    record.psnr = result.candidate.quality.psnr;
    record.banding = result.candidate.quality.banding;
    record.seenBands = result.candidate.quality.seen.banding;
    record.seenNoise = result.candidate.quality.seen.noise;
    std::vector<std::uint8_t> bytes;
    append(bytes, record);
    for (const DacColour& c : result.palette.colours) bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    bytes.insert(bytes.end(), result.indices.begin(), result.indices.end());
    return bytes;
}

std::optional<TryResult> resultOfRecord(std::span<const std::uint8_t> bytes) {
    const auto record = readRecord<ResultRecord>(bytes);
    // The ranges come before the length, and the test stops at the first failure, so 3 *
    // paletteColours is worked out for at most 256 colours and cannot wrap. With 16 colours the
    // length must be the struct plus 48 bytes plus one per pixel; this exact match keeps the reads
    // below inside the buffer.
    if (!record || record->paletteSize < 1 || record->paletteSize > 256 || record->paletteColours < 1 ||
        record->paletteColours > 256 || record->pixelCount != kPixelCount ||
        bytes.size() != sizeof(ResultRecord) + 3 * record->paletteColours + record->pixelCount) {
        return std::nullopt;
    }
    TryResult result;
    const Try attempt = tryFromRecord(record->attempt);
    result.id = attempt.id;
    Candidate& c = result.candidate;
    c.colours = attempt.colours;
    c.remap = attempt.remap;
    c.paletteSize = static_cast<std::size_t>(record->paletteSize);
    c.bytes = static_cast<std::size_t>(record->bytes);
    c.compressed = record->compressed != 0;
    // Filled by position, so the order here has to follow the quality type's own fields.
    c.quality = {record->ssim, record->psnr, record->banding, {record->seenBands, record->seenNoise}};
    const std::uint8_t* at = bytes.data() + sizeof(ResultRecord);
    for (std::size_t i = 0; i < record->paletteColours; ++i, at += 3) {
        result.palette.colours.push_back({at[0], at[1], at[2]});
    }
    result.indices.assign(at, at + record->pixelCount);
    return result;
}

std::vector<std::uint8_t> paletteRecordOf(int colours, const PaletteStore::Entry& entry) {
    PaletteRecord record;
    record.colours = colours;
    record.paletteColours = static_cast<std::uint32_t>(entry.palette.colours.size());
    // Taken from the indices, but the reader uses it for the distances as well, so both arrays
    // must have one entry per pixel.
    record.pixelCount = static_cast<std::uint32_t>(entry.nearest.index.size());
    std::vector<std::uint8_t> bytes;
    append(bytes, record);
    for (const DacColour& c : entry.palette.colours) bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    bytes.insert(bytes.end(), entry.nearest.index.begin(), entry.nearest.index.end());
    const auto* distances = reinterpret_cast<const std::uint8_t*>(entry.nearest.distance.data());
    bytes.insert(bytes.end(), distances, distances + entry.nearest.distance.size() * sizeof(float));
    return bytes;
}

std::optional<MadePalette> paletteOfRecord(std::span<const std::uint8_t> bytes) {
    const auto record = readRecord<PaletteRecord>(bytes);
    // With 16 colours and four-byte floats, the struct must be followed by 48 bytes of palette and
    // 5 * kPixelCount more: one byte of index and four of distance per pixel.
    if (!record || record->colours < 2 || record->colours > 256 || record->paletteColours < 1 ||
        record->paletteColours > 256 || record->pixelCount != kPixelCount ||
        bytes.size() != sizeof(PaletteRecord) + 3 * std::size_t{record->paletteColours} +
                            (1 + sizeof(float)) * std::size_t{record->pixelCount}) {
        return std::nullopt;
    }
    MadePalette made;
    made.colours = record->colours;
    const std::uint8_t* at = bytes.data() + sizeof(PaletteRecord);
    for (std::size_t i = 0; i < record->paletteColours; ++i, at += 3) {
        made.entry.palette.colours.push_back({at[0], at[1], at[2]});
    }
    NearestColours& nearest = made.entry.nearest;
    nearest.index.assign(at, at + record->pixelCount);
    at += record->pixelCount;
    // The length says nothing about the values. With 16 colours, 15 is the last good index and 16
    // would point past the palette.
    if (std::any_of(nearest.index.begin(), nearest.index.end(),
                    [&](std::uint8_t index) { return index >= record->paletteColours; })) {
        return std::nullopt;
    }
    nearest.distance.resize(record->pixelCount);
    // Copied as bytes, because the distances start after 3 bytes per colour and one per pixel and
    // so may not be aligned for floats.
    std::memcpy(nearest.distance.data(), at, record->pixelCount * sizeof(float));
    if (!std::all_of(nearest.distance.begin(), nearest.distance.end(),
                     [](float d) { return std::isfinite(d) && d >= 0; })) {
        return std::nullopt;
    }
    return made;
}

std::vector<std::uint8_t> leadRecordOf(const PaletteStore::LeadKey& key, const SsimAwareLead& lead) {
    LeadRecord record;
    // Read by position, so a new order in LeadKey has to be followed here, in leadKeyOf and in
    // leadOfRecord; the compiler may not notice, as number types convert to each other.
    record.colours = std::get<0>(key);
    record.rounds = std::get<1>(key);
    record.colourGuard = std::get<2>(key);
    record.colourFirst = std::get<3>(key) ? 1 : 0;
    record.price = std::get<4>(key);
    record.paletteColours = static_cast<std::uint32_t>(lead.palette.colours.size());
    record.pixelCount = static_cast<std::uint32_t>(lead.indices.size());
    std::vector<std::uint8_t> bytes;
    append(bytes, record);
    for (const DacColour& c : lead.palette.colours) bytes.insert(bytes.end(), {c.red, c.green, c.blue});
    bytes.insert(bytes.end(), lead.indices.begin(), lead.indices.end());
    // The reader takes paletteColours flags, so runCoded must be as long as the palette.
    for (const bool runCoded : lead.runCoded) bytes.push_back(runCoded ? 1 : 0);
    const auto* targets = reinterpret_cast<const std::uint8_t*>(lead.targets.data());
    bytes.insert(bytes.end(), targets, targets + lead.targets.size() * sizeof(PixelTarget));
    return bytes;
}

std::optional<MadeLead> leadOfRecord(std::span<const std::uint8_t> bytes) {
    const auto record = readRecord<LeadRecord>(bytes);
    // Rounds start at 1, where a try's may be 0, because remapOfTry asks for a lead only when
    // there are rounds to run. The 4 bytes per colour are its three channels and its run-coded
    // flag, though the flags lie after the indices: 16 colours take 48 bytes before them and 16
    // after.
    if (!record || record->colours < 2 || record->colours > 256 || record->rounds < 1 || record->rounds > 16 ||
        record->paletteColours < 1 || record->paletteColours > 256 || record->pixelCount != kPixelCount ||
        bytes.size() != sizeof(LeadRecord) + 4 * std::size_t{record->paletteColours} +
                            (1 + sizeof(PixelTarget)) * std::size_t{record->pixelCount}) {
        return std::nullopt;
    }
    MadeLead made;
    // The store's map compares these doubles exactly, so a guard or price that came back rounded
    // would name another lead, and the one given would not be found.
    made.key = {record->colours, record->rounds, record->colourGuard, record->colourFirst != 0, record->price};
    SsimAwareLead& lead = made.lead;
    const std::uint8_t* at = bytes.data() + sizeof(LeadRecord);
    for (std::size_t i = 0; i < record->paletteColours; ++i, at += 3) lead.palette.colours.push_back({at[0], at[1], at[2]});
    lead.indices.assign(at, at + record->pixelCount);
    at += record->pixelCount;
    if (std::any_of(lead.indices.begin(), lead.indices.end(),
                    [&](std::uint8_t index) { return index >= record->paletteColours; })) {
        return std::nullopt;
    }
    // Moves the pointer on as it reads, so that it stands at the first target afterwards.
    for (std::size_t i = 0; i < record->paletteColours; ++i) lead.runCoded.push_back(*at++ != 0);
    lead.targets.resize(record->pixelCount);
    std::memcpy(lead.targets.data(), at, record->pixelCount * sizeof(PixelTarget));
    // Names the target's floats one by one, so a float added to PixelTarget needs adding here as
    // well.
    const auto isNumber = [](const PixelTarget& t) {
        return std::isfinite(t.red) && std::isfinite(t.green) && std::isfinite(t.blue) && std::isfinite(t.redWeight) &&
               std::isfinite(t.greenWeight) && std::isfinite(t.blueWeight);
    };
    if (!std::all_of(lead.targets.begin(), lead.targets.end(), isNumber)) return std::nullopt;
    return made;
}

}  // namespace lumacoil::photo
