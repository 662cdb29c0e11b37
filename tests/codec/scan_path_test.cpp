// The census and the encoder on each ScanPath: the portable copy and, where the processor can
// run it, the AVX2 copy give the census of a pixel-by-pixel count and the stream of the
// cycle-by-cycle encoder, on pictures of every kind. (The other census and encoder tests run
// the fastest path; this one names each path.)
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "tests/codec/reference_encoder.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil {
namespace {

using testing::Picture;

std::vector<std::pair<std::string, Picture>> pictures() {
    std::vector<std::pair<std::string, Picture>> all{
        {"one colour", testing::singleColourPicture(7)},
        {"poster", testing::posterPicture()},
        {"noise of 255 colours", testing::noisePicture(1999, 255)},
        {"noise of 2 colours", testing::noisePicture(5, 2)},
        {"cycle of 128 colours", testing::colourCyclePicture(128)},
        {"stripes of 300", testing::stripesPicture(300, {1, 2, 3})},
        {"stripes of 2", testing::stripesPicture(2, {9, 8})},
        {"stripes of 65 ending in a pair", testing::withEnding(testing::stripesPicture(65, {4, 5}), {6, 6})},
    };
    // Random stretches of 1 to 140 pixels, so that ends fall everywhere in the 64-pixel blocks.
    std::mt19937 generator(3);
    std::uniform_int_distribution<int> colour(0, 5), length(1, 140);
    Picture random;
    while (random.size() < kPixelCount) {
        random.insert(random.end(), static_cast<std::size_t>(length(generator)), static_cast<std::uint8_t>(colour(generator)));
    }
    random.resize(kPixelCount);
    all.emplace_back("random stretches", random);
    return all;
}

class ScanPaths : public ::testing::TestWithParam<ScanPath> {
protected:
    void SetUp() override {
        if (!canRun(GetParam())) GTEST_SKIP() << "this processor cannot run the path";
    }
};

TEST_P(ScanPaths, TheCensusIsThatOfAPixelByPixelCount) {
    for (const auto& [name, picture] : pictures()) {
        std::array<std::uint16_t, kColourCount> frequency{};
        for (const std::uint8_t p : picture) ++frequency[p];
        const ColourCensus census = takeColourCensus(PixelSpan(picture.data(), kPixelCount), GetParam());
        EXPECT_EQ(census.frequency, frequency) << name;
        const ColourCensus portable = takeColourCensus(PixelSpan(picture.data(), kPixelCount), ScanPath::Portable);
        EXPECT_EQ(census.usedColours, portable.usedColours) << name;
        EXPECT_EQ(census.ranking, portable.ranking) << name;
        EXPECT_EQ(census.escapeCount, portable.escapeCount) << name;
    }
}

TEST_P(ScanPaths, TheStreamIsTheCycleByCycleEncoders) {
    for (const auto& [name, picture] : pictures()) {
        const EscapeTable table = buildEscapeTable(takeColourCensus(PixelSpan(picture.data(), kPixelCount)));
        if (table.size() == 0) continue;
        MemorySink sink;
        encodePixels(picture, table, sink, GetParam());
        EXPECT_EQ(sink.bytes, testing::referenceEncode(picture, table)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ScanPaths, ::testing::Values(ScanPath::Portable, ScanPath::Avx2),
                         [](const ::testing::TestParamInfo<ScanPath>& path) {
                             return std::string(path.param == ScanPath::Portable ? "Portable" : "Avx2");
                         });

}  // namespace
}  // namespace lumacoil
