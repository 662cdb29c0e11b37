// The colour census and the escape table built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/escape_table.hpp"
#include "core/viewer_executable_file.hpp"
#include "dos/runtime.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::Picture;

ColourCensus censusOf(const Picture& picture) { return takeColourCensus(PixelSpan(picture.data(), kPixelCount)); }

std::vector<std::uint8_t> storedBytes(const EscapeTable& table) {
    const auto stored = storedEscapeTable(table);
    return {stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(2 * table.size())};
}

// 4,000 pixels of 1, then 40,000 of 2, then 20,000 of 0: the first appearances are 1, 2, 0.
Picture threeColourPicture() {
    Picture picture(kPixelCount, 0);
    std::fill_n(picture.begin(), 4000, std::uint8_t{1});
    std::fill_n(picture.begin() + 4000, 40000, std::uint8_t{2});
    return picture;
}

TEST(ColourCensus, CountsRanksAndPairsTheColoursOfAThreeColourPicture) {
    const ColourCensus census = censusOf(threeColourPicture());
    EXPECT_EQ(census.frequency[2], 40000);
    EXPECT_EQ(census.frequency[0], 20000);
    EXPECT_EQ(census.frequency[1], 4000);
    ASSERT_EQ(census.usedCount, 3);
    EXPECT_EQ(std::vector<int>(census.usedColours.begin(), census.usedColours.begin() + 3),
              (std::vector<int>{1, 2, 0}));
    ASSERT_EQ(census.unusedCount, 253);
    for (std::size_t k = 0; k < 253; ++k) EXPECT_EQ(census.unusedColours[k], k + 3);
    EXPECT_EQ(census.ranking[0], 2);
    EXPECT_EQ(census.ranking[1], 0);
    EXPECT_EQ(census.ranking[2], 1);
    for (std::size_t k = 3; k < 256; ++k) EXPECT_EQ(census.ranking[k], k);
    EXPECT_EQ(census.escapeCount, 3);

    EXPECT_EQ(storedBytes(buildEscapeTable(census)),
              (std::vector<std::uint8_t>{0x02, 0x03, 0x00, 0x04, 0x01, 0x05}));
}

// Pictures that mix lone pixels, dithers and long stretches, which the census counts in
// different ways, against counts taken pixel by pixel and a ranking made by insertion sort.
TEST(ColourCensus, FrequenciesFirstAppearancesAndRankingAgreeWithAPixelByPixelCount) {
    const std::vector<Picture> pictures = {
        testing::noisePicture(6, 256), testing::noisePicture(7, 3), testing::posterPicture(),
        testing::colourCyclePicture(2, 250), testing::stripesPicture(5, {8, 9, 8, 7}),
    };
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const Picture& picture = pictures[k];
        std::vector<std::size_t> frequency(256);
        std::vector<int> firstAppearances;
        for (const std::uint8_t p : picture) {
            if (frequency[p]++ == 0) firstAppearances.push_back(p);
        }
        const ColourCensus census = censusOf(picture);
        for (std::size_t c = 0; c < 256; ++c) EXPECT_EQ(census.frequency[c], frequency[c]) << "picture " << k;
        ASSERT_EQ(census.usedCount, firstAppearances.size()) << "picture " << k;
        EXPECT_EQ(std::vector<int>(census.usedColours.begin(), census.usedColours.begin() + census.usedCount),
                  firstAppearances)
            << "picture " << k;

        // The ranking by insertion sort: an entry moves ahead only past strictly smaller
        // frequencies, so ties stay in ascending index order.
        std::vector<int> ranking(256);
        for (int i = 0; i < 256; ++i) {
            int at = i;
            while (at > 0 && frequency[static_cast<std::size_t>(ranking[static_cast<std::size_t>(at - 1)])] <
                                 frequency[static_cast<std::size_t>(i)]) {
                ranking[static_cast<std::size_t>(at)] = ranking[static_cast<std::size_t>(at - 1)];
                --at;
            }
            ranking[static_cast<std::size_t>(at)] = i;
        }
        EXPECT_EQ(std::vector<int>(census.ranking.begin(), census.ranking.end()), ranking) << "picture " << k;
    }
}

TEST(ColourCensus, EqualFrequenciesRankTheLowerIndexFirst) {
    // 32,000 pixels each of 9 and 4, 9 appearing first.
    const Picture picture = testing::stripesPicture(32000, {9, 4});
    const EscapeTable table = buildEscapeTable(censusOf(picture));
    EXPECT_EQ(storedBytes(table), (std::vector<std::uint8_t>{4, 0, 9, 1}));

    // The ranking is stable over many ties: 64 colours of 1,000 pixels each in descending
    // index order of appearance still rank in ascending index order.
    Picture many(kPixelCount);
    for (std::size_t i = 0; i < kPixelCount; ++i) many[i] = static_cast<std::uint8_t>(200 - i / 1000);
    const ColourCensus census = censusOf(many);
    for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(census.ranking[k], 137 + k) << k;
}

TEST(ColourCensus, ASingleColourReachesAFrequencyOf64000AndGetsTheSmallestFreeCode) {
    struct Case {
        std::uint8_t colour;
        std::uint8_t escapeCode;
    };
    for (const Case c : {Case{0, 1}, Case{5, 0}, Case{255, 0}}) {
        const ColourCensus census = censusOf(testing::singleColourPicture(c.colour));
        EXPECT_EQ(census.frequency[c.colour], 64000);
        EXPECT_EQ(census.usedCount, 1);
        EXPECT_EQ(census.unusedCount, 255);
        EXPECT_EQ(census.escapeCount, 1);
        EXPECT_EQ(storedBytes(buildEscapeTable(census)), (std::vector<std::uint8_t>{c.colour, c.escapeCode}));
    }
}

// Pictures of n colours whose frequencies all differ, so the ranking is known: colour k of
// the picture (index `first + k`) is the k-th most frequent.
Picture rankedColours(std::size_t n, std::uint8_t first) {
    // Colour k takes a share proportional to 2(n - k) + 40: at least 33 pixels, and at least one
    // more than colour k + 1. Colour 0 takes what the rounding leaves over.
    std::size_t total = 0;
    for (std::size_t k = 0; k < n; ++k) total += 2 * (n - k) + 40;
    std::vector<std::size_t> length(n);
    std::size_t rest = kPixelCount;
    for (std::size_t k = 1; k < n; ++k) rest -= length[k] = (2 * (n - k) + 40) * kPixelCount / total;
    length[0] = rest;

    Picture picture;
    for (std::size_t k = 0; k < n; ++k) picture.insert(picture.end(), length[k], static_cast<std::uint8_t>(first + k));
    return picture;
}

TEST(ColourCensus, TheEscapeCountIsTheSmallerOfTheUsedAndUnusedCounts) {
    struct Case {
        std::size_t used;
        std::uint8_t first;
        std::uint16_t escapeCount;
    };
    for (const Case c : {Case{128, 0, 128}, Case{128, 128, 128}, Case{129, 0, 127}, Case{255, 1, 1},
                         Case{255, 0, 1}, Case{256, 0, 0}, Case{6, 250, 6}, Case{2, 0, 2}}) {
        SCOPED_TRACE("used " + std::to_string(c.used) + " from index " + std::to_string(c.first));
        const ColourCensus census = censusOf(rankedColours(c.used, c.first));
        ASSERT_EQ(census.usedCount, c.used);
        ASSERT_EQ(census.unusedCount, 256 - c.used);
        ASSERT_EQ(census.escapeCount, c.escapeCount);

        const EscapeTable table = buildEscapeTable(census);
        ASSERT_EQ(table.size(), c.escapeCount);
        std::set<int> unused;
        for (std::size_t k = 0; k < census.unusedCount; ++k) unused.insert(census.unusedColours[k]);
        for (std::size_t k = 0; k < table.size(); ++k) {
            const EscapeEntry entry = table.entries()[k];
            // The k-th most frequent colour with the k-th smallest unused index.
            EXPECT_EQ(entry.colour, static_cast<std::uint8_t>(c.first + k));
            EXPECT_EQ(entry.escapeCode, *std::next(unused.begin(), static_cast<std::ptrdiff_t>(k)));
            EXPECT_TRUE(table.hasEscapeCode(entry.colour));
            EXPECT_EQ(table.escapeCodeOf(entry.colour), entry.escapeCode);
        }
        // The colours ranked below the table have no escape code.
        for (std::size_t k = table.size(); k < c.used; ++k) {
            EXPECT_FALSE(table.hasEscapeCode(static_cast<std::uint8_t>(c.first + k))) << k;
        }
    }
}

TEST(ColourCensus, HighIndicesGetTheEscapeCodesFromZeroInRankingOrder) {
    const EscapeTable table = buildEscapeTable(censusOf(rankedColours(6, 250)));
    EXPECT_EQ(storedBytes(table),
              (std::vector<std::uint8_t>{250, 0, 251, 1, 252, 2, 253, 3, 254, 4, 255, 5}));
}

TEST(EscapeTable, IsWrittenInOneBlockOfTwoBytesPerEntry) {
    for (const std::size_t used : {1u, 3u, 128u}) {
        const EscapeTable table = buildEscapeTable(censusOf(rankedColours(used, 0)));
        testing::FakeHost host;
        dos::Runtime run(host);
        const int code = run.execute([&](dos::Runtime& r) {
            const dos::FileHandle file = r.create("T.COM");
            writeEscapeTable(r, file, table);
            r.close(file);
            return 0;
        });
        EXPECT_EQ(code, 0);
        ASSERT_EQ(host.operations.size(), 3u);
        EXPECT_EQ(host.operations[1].kind, testing::OperationKind::Write);
        EXPECT_EQ(host.operations[1].size, 2 * used);
        EXPECT_EQ(host.file("T.COM"), storedBytes(table));
    }
}

}  // namespace
}  // namespace lumacoil
