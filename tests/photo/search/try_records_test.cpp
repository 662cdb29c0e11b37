// A try, its result and a made palette cross between modules as records: what comes back is
// the try given out, the result made and the palette as its store made it, every remap method
// with all its settings, and a damaged record is refused rather than run.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "photo/search/try_records.hpp"
#include "tests/photo/test_frames.hpp"

namespace lumacoil::photo {
namespace {

// Writes tries, results, palettes and leads as byte records, reads them back and compares both
// sides field by field. The readers return an optional, which is empty for a record they refuse.
// Palettes and leads go one step further: what one PaletteStore made is given to a second store on
// the same frame, and runTry must then give the same indices and quality from both. The gift has
// to come before the second store's first try, or that store would work from a palette of its own.
// The damage tests start from a freshly written record and spoil one part at a time.
TEST(TryRecords, EveryRemapMethodCrossesWithAllItsSettings) {
    // The fractions used here, such as 37.5, 2.25 and 0.75, are exact in binary, so the
    // comparisons below can ask for equality. The SSIM-aware method comes with and without a lead
    // price, because an absent price must come back absent and not as a number.
    const std::vector<RemapMethod> methods = {
        CheapestRemap{.bytePrice = 37.5},
        GreedyRemap{.tolerance = 2.25, .dither = 0.5},
        SsimAwareRemap{.bytePrice = 12, .rounds = 3, .colourGuard = 0.75, .colourFirst = true, .leadPrice = 8.5},
        SsimAwareRemap{.bytePrice = 12, .rounds = 2, .colourGuard = 0.5, .colourFirst = false, .leadPrice = std::nullopt},
        QuantizerRemap{.colours = 64, .dither = 1, .levels = DacLevels::Cut},
        QuantizerRemap{.colours = 64, .dither = 0, .levels = DacLevels::Nearest},
    };
    for (const RemapMethod& method : methods) {
        // Whether the artefacts are measured crosses too: the one try that reads them is the
        // first method's.
        const bool measureArtefacts = &method == &methods.front();
        // The four blocks fill the area exactly: 10 + 2 * 150 reaches its right edge at 310, and 2
        // * 100 its height of 200. The prepare settings have prices of their own, 9 and 5.5
        // against 12 and 8.5 in the remap, so a record that mixed up the two sets would fail the
        // comparison.
        const Try given{.id = 7, .colours = 64, .remap = method, .hasBars = true, .background = {1, 2, 3},
                        .area = {10, 0, 300, 200},
                        .blocks = BlockGrid{.left = 10, .top = 0, .width = 2, .height = 2, .across = 150, .down = 100},
                        .measureArtefacts = measureArtefacts,
                        .prepare = SsimAwareRemap{.bytePrice = 9, .rounds = 2, .colourGuard = 0.25, .colourFirst = true,
                                                  .leadPrice = 5.5}};
        const std::optional<Try> back = tryOfRecord(tryRecordOf(given));
        // An assertion rather than an expectation, since the lines after it read through the
        // optional.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->id, given.id);
        EXPECT_EQ(back->colours, given.colours);
        EXPECT_EQ(back->remap, given.remap);
        EXPECT_TRUE(back->hasBars);
        EXPECT_EQ(back->background, given.background);
        EXPECT_EQ(back->area.left, given.area.left);
        EXPECT_EQ(back->area.width, given.area.width);
        EXPECT_EQ(back->blocks, given.blocks);
        EXPECT_EQ(back->measureArtefacts, measureArtefacts);
        EXPECT_EQ(back->prepare, given.prepare);
    }
    // A try without a prepare step must come back without one, not with a step made of default
    // settings.
    const Try unprepared{.id = 8, .colours = 64, .remap = CheapestRemap{}, .area = {0, 0, 320, 200}};
    EXPECT_FALSE(tryOfRecord(tryRecordOf(unprepared))->prepare.has_value());
}

TEST(TryRecords, ATryRecordOutOfRangeIsRefused) {
    // The area is the whole 320 x 200 frame, so one more pixel in any direction takes it out of
    // range.
    const Try given{.id = 1, .colours = 16, .remap = CheapestRemap{}, .area = {0, 0, 320, 200}};
    std::vector<std::uint8_t> bytes = tryRecordOf(given);
    EXPECT_FALSE(tryOfRecord(std::span(bytes).first(bytes.size() - 1)).has_value());
    TryRecord record;
    // Copied out of the bytes and not cast, as a byte vector holds no TryRecord object to point
    // at. The fields can then be damaged by name.
    std::memcpy(&record, bytes.data(), sizeof record);
    // The bad values sit just outside what is accepted where there is a range: 1 and 257 colours,
    // or a left edge of 1, which with a width of 320 ends at 321. Three blocks of 107 across also
    // make 321. Optional parts have their flag set along with the bad value, so that the record
    // claims to hold them.
    for (const auto& damage : std::vector<void (*)(TryRecord&)>{
             [](TryRecord& r) { r.colours = 1; }, [](TryRecord& r) { r.colours = 257; },
             [](TryRecord& r) { r.method = 4; }, [](TryRecord& r) { r.rounds = 17; },
             [](TryRecord& r) { r.dacLevels = 2; }, [](TryRecord& r) { r.dither = 1.5; },
             [](TryRecord& r) { r.hasPrepare = 1, r.prepareRounds = -1; },
             [](TryRecord& r) { r.area[0] = 1; }, [](TryRecord& r) { r.area[3] = 201; },
             [](TryRecord& r) { r.hasBlocks = 1, r.blocks[2] = 0, r.blocks[3] = 1; },
             [](TryRecord& r) { r.hasBlocks = 1, r.blocks[2] = 3, r.blocks[3] = 1, r.blocks[4] = 107; }}) {
        // Each round damages a fresh copy and writes the whole record over the bytes, so no
        // earlier damage can be the cause of a later refusal.
        TryRecord damaged = record;
        damage(damaged);
        std::memcpy(bytes.data(), &damaged, sizeof damaged);
        EXPECT_FALSE(tryOfRecord(bytes).has_value());
    }
}

// With bars a try's palette holds the background besides the search's count of colours: the
// record carries the palette as it is.
TEST(TryRecords, AResultCrossesWithItsWholePalette) {
    const Frame frame = gradientFrame();
    PaletteStore palettes(frame);
    for (const bool bars : {false, true}) {
        // If the search fills both places, the palette has 2 colours without bars and 3 with them,
        // while paletteSize stays at 2 in both rounds.
        const Try attempt{.id = 3, .colours = 2, .remap = CheapestRemap{.bytePrice = 350}, .hasBars = bars,
                          .background = {0, 0, 0}, .area = wholeFrame(frame)};
        const TryResult made = runTry(frame, attempt, palettes);
        EXPECT_EQ(made.palette.colours.size(), made.candidate.paletteSize + (bars ? 1 : 0));  // the case that matters
        std::vector<std::uint8_t> bytes = resultRecordOf(made);
        const std::optional<TryResult> back = resultOfRecord(bytes);
        ASSERT_TRUE(back.has_value()) << "bars " << bars;
        EXPECT_EQ(back->id, made.id);
        EXPECT_EQ(back->candidate.paletteSize, made.candidate.paletteSize);
        EXPECT_EQ(back->candidate.bytes, made.candidate.bytes);
        // Compared for equality, not within a tolerance: a record that rounded the figure could
        // change which try wins.
        EXPECT_EQ(back->candidate.quality.ssim, made.candidate.quality.ssim);
        // The choice of dither goes by the visible artefacts: they cross too.
        EXPECT_EQ(back->candidate.quality.seen.banding, made.candidate.quality.seen.banding);
        EXPECT_EQ(back->candidate.quality.seen.noise, made.candidate.quality.seen.noise);
        EXPECT_EQ(back->palette.colours, made.palette.colours);
        EXPECT_EQ(back->indices, made.indices);
        // The record's length depends on its contents, so a single lost byte has to be noticed
        // from the length the record implies.
        bytes.pop_back();
        EXPECT_FALSE(resultOfRecord(bytes).has_value());
    }
}

// A store given the palette another store made gives every try the result that store gives,
// without making the palette again.
TEST(TryRecords, APaletteGivenToAnotherStoreGivesTheSameTries) {
    const Frame frame = gradientFrame();
    PaletteStore maker(frame);
    PaletteStore taker(frame);
    // Both tries ask for 24 colours, which is the count a store is asked for in holds and give, so
    // one palette serves the two remap methods.
    const Try plain{.id = 1, .colours = 24, .remap = CheapestRemap{}, .area = wholeFrame(frame)};
    const Try aware{.id = 2, .colours = 24, .remap = SsimAwareRemap{.bytePrice = 30, .rounds = 2},
                    .area = wholeFrame(frame)};
    // Run only for what it leaves in the maker; the result itself is not needed.
    static_cast<void>(runTry(frame, plain, maker));
    const std::optional<MadePalette> given = paletteOfRecord(paletteRecordOf(24, maker.forTry(plain)));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->colours, 24);
    // The count travels in the record beside the entry because the receiving store files the entry
    // under it.
    taker.give(given->colours, given->entry);
    EXPECT_TRUE(taker.holds(24));
    EXPECT_EQ(taker.forTry(plain).palette.colours, maker.forTry(plain).palette.colours);
    // The distances cross as well as the colours, so the taker has the same table of nearest
    // colours to remap from.
    EXPECT_EQ(taker.forTry(plain).nearest.distance, maker.forTry(plain).nearest.distance);
    for (const Try& attempt : {plain, aware}) {
        const TryResult made = runTry(frame, attempt, maker);
        const TryResult taken = runTry(frame, attempt, taker);
        EXPECT_EQ(taken.indices, made.indices);
        EXPECT_EQ(taken.candidate.bytes, made.candidate.bytes);
        EXPECT_EQ(taken.candidate.quality.ssim, made.candidate.quality.ssim);
    }
    // A store keeps the palette it holds.
    PaletteStore::Entry other = given->entry;
    // One colour fewer makes the second gift differ from the first, so that a replacement would
    // show in the comparison below.
    other.palette.colours.pop_back();
    taker.give(24, other);
    EXPECT_EQ(taker.forTry(plain).palette.colours, maker.forTry(plain).palette.colours);
}

TEST(TryRecords, ADamagedPaletteRecordIsRefused) {
    const Frame frame = gradientFrame();
    PaletteStore palettes(frame);
    const Try attempt{.id = 1, .colours = 8, .remap = CheapestRemap{}, .area = wholeFrame(frame)};
    const std::vector<std::uint8_t> good = paletteRecordOf(8, palettes.forTry(attempt));
    const std::size_t colours = palettes.forTry(attempt).palette.colours.size();
    // The record is laid out as a header, three bytes for each colour, one index byte for each
    // pixel and then the distances as floats. With a full palette of 8 colours the indices start
    // 24 bytes after the header. The size is taken from the palette itself, as it need not reach
    // the count asked for.
    const std::size_t indices = sizeof(PaletteRecord) + 3 * colours;
    const std::size_t distances = indices + kPixelCount;
    // NaN needs its own case: every ordered comparison with it is false, so a test for distances
    // below zero alone would let it through.
    const float notADistance = std::numeric_limits<float>::quiet_NaN();
    // Plain function pointers cannot capture, so the two offsets are passed in. The byte positions
    // rely on little-endian order: byte 7 is the top byte of the second float, where 0xFF sets the
    // sign bit.
    for (const auto& damage : std::vector<void (*)(std::vector<std::uint8_t>&, std::size_t, std::size_t)>{
             [](std::vector<std::uint8_t>& b, std::size_t, std::size_t) { b.pop_back(); },
             [](std::vector<std::uint8_t>& b, std::size_t, std::size_t) { b[0] = 1; },    // colours 1
             [](std::vector<std::uint8_t>& b, std::size_t, std::size_t) { b[4] = 0; },    // no palette
             [](std::vector<std::uint8_t>& b, std::size_t at, std::size_t) { b[at + 100] = 255; },  // past the palette
             [](std::vector<std::uint8_t>& b, std::size_t, std::size_t at) { b[at + 7] = 0xFF; },   // a negative distance
         }) {
        std::vector<std::uint8_t> bytes = good;
        damage(bytes, indices, distances);
        EXPECT_FALSE(paletteOfRecord(bytes).has_value());
    }
    std::vector<std::uint8_t> bytes = good;
    // Offset 40 is the start of the eleventh float, so the whole value is replaced and not parts
    // of two neighbours.
    std::memcpy(bytes.data() + distances + 40, &notADistance, sizeof notADistance);
    EXPECT_FALSE(paletteOfRecord(bytes).has_value());
}

// The SSIM-aware remap's lead crosses as the palette does: a store given the lead another made
// gives the SSIM-aware try that store gives, at the lead's price and at another.
TEST(TryRecords, ALeadGivenToAnotherStoreGivesTheSameTries) {
    const Frame frame = gradientFrame();
    PaletteStore maker(frame);
    PaletteStore taker(frame);
    const SsimAwareRemap method{.bytePrice = 30, .rounds = 2, .colourGuard = 0.5, .leadPrice = 20};
    const Try aware{.id = 1, .colours = 24, .remap = method, .area = wholeFrame(frame)};
    // Only the byte price changes. It is not part of the lead's key, so both tries look up the
    // same lead.
    SsimAwareRemap dearer = method;
    dearer.bytePrice = 60;
    const Try dearerTry{.id = 2, .colours = 24, .remap = dearer, .area = wholeFrame(frame)};
    const PaletteStore::LeadKey key = PaletteStore::leadKeyOf(24, method);
    EXPECT_EQ(key, PaletteStore::leadKeyOf(24, dearer));  // one lead for the sweep's prices
    const std::optional<MadeLead> given = leadOfRecord(leadRecordOf(key, maker.ssimAwareLead(aware, method)));
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->key, key);
    // Shows that the taker starts without the lead; otherwise the check after the gift would prove
    // nothing.
    EXPECT_FALSE(taker.holdsLead(key));
    // The palette goes over with the lead, so that both stores remap from the same colours.
    taker.give(24, maker.forTry(aware));
    taker.giveLead(given->key, given->lead);
    EXPECT_TRUE(taker.holdsLead(key));
    for (const Try& attempt : {aware, dearerTry}) {
        const TryResult made = runTry(frame, attempt, maker);
        const TryResult taken = runTry(frame, attempt, taker);
        EXPECT_EQ(taken.palette.colours, made.palette.colours);
        EXPECT_EQ(taken.indices, made.indices);
        EXPECT_EQ(taken.candidate.quality.ssim, made.candidate.quality.ssim);
    }
}

TEST(TryRecords, ADamagedLeadRecordIsRefused) {
    const Frame frame = gradientFrame();
    PaletteStore palettes(frame);
    const SsimAwareRemap method{.bytePrice = 30, .rounds = 2};
    const Try aware{.id = 1, .colours = 8, .remap = method, .area = wholeFrame(frame)};
    const SsimAwareLead& lead = palettes.ssimAwareLead(aware, method);
    const std::vector<std::uint8_t> good = leadRecordOf(PaletteStore::leadKeyOf(8, method), lead);
    // The undamaged record must be readable, or the refusals below would say nothing about the
    // damage.
    ASSERT_TRUE(leadOfRecord(good).has_value());
    const std::size_t indices = sizeof(LeadRecord) + 3 * lead.palette.colours.size();
    // Between the pixel indices and the float targets lies one byte for each palette colour, which
    // is why the palette's size is added a second time.
    const std::size_t targets = indices + kPixelCount + lead.palette.colours.size();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // Four separate copies, one for each kind of damage, so that none of them hides another.
    std::vector<std::vector<std::uint8_t>> damaged(4, good);
    damaged[0].pop_back();
    damaged[1][4] = 0;  // no rounds
    damaged[2][indices + 9] = 200;  // past the palette
    std::memcpy(damaged[3].data() + targets + 4 * sizeof(float), &notANumber, sizeof notANumber);
    for (const auto& bytes : damaged) EXPECT_FALSE(leadOfRecord(bytes).has_value());
}

}  // namespace
}  // namespace lumacoil::photo
