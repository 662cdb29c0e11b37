// The run encoder: the stream's exact bytes for the worked cases, the same bytes as the
// cycle-by-cycle encoder of the tests for every stretch and for random pictures, round trips
// through the decoder of the tests, and the buffered writes to the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/encoder.hpp"
#include "codec/escape_table.hpp"
#include "core/viewer_executable_file.hpp"
#include "dos/runtime.hpp"
#include "tests/codec/reference_encoder.hpp"
#include "tests/codec/stream_decoder.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::Picture;

Bytes encode(const Picture& picture, const EscapeTable& table) {
    MemorySink sink;
    encodePixels(picture, table, sink);
    return sink.bytes;
}

// Empty when the encoder gives the cycle-by-cycle encoder's bytes, else where they part.
std::string differenceFromReference(const Picture& picture, const EscapeTable& table) {
    const Bytes stream = encode(picture, table);
    const Bytes expected = testing::referenceEncode(picture, table);
    const auto [got, want] = std::mismatch(stream.begin(), stream.end(), expected.begin(), expected.end());
    if (got == stream.end() && want == expected.end()) return "";
    const auto at = static_cast<std::size_t>(got - stream.begin());
    return "streams of " + std::to_string(stream.size()) + " and " + std::to_string(expected.size()) +
           " bytes part at byte " + std::to_string(at);
}

// Colour 7 has escape code 200, colour 3 escape code 201; colour 5 has none.
EscapeTable sevenAndThree() {
    EscapeTable table;
    table.add({7, 200});
    table.add({3, 201});
    return table;
}

std::string show(const Bytes& bytes) {
    std::string text;
    for (const auto b : bytes) text += (text.empty() ? "" : " ") + std::to_string(b);
    return text;
}

struct StreamCase {
    Bytes pixels;
    Bytes stream;
};

Bytes repeat(std::size_t count, std::uint8_t colour) { return Bytes(count, colour); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(RunEncoder, WorkedSequencesInsideThePictureGiveTheirBytes) {
    // Each sequence stands at pixel 1,001, after literals of 5, and is followed by a 5.
    const std::vector<StreamCase> cases = {
        {{5, 5, 5, 5}, {5, 5, 5, 5}},
        {{7}, {7}},
        {{7, 7}, {200, 2}},
        {{7, 7, 7}, {200, 3}},
        {{7, 7, 7, 7}, {200, 4}},
        {{7, 7, 7, 7, 7}, {200, 5}},
        {{7, 7, 7, 7, 7, 7}, {200, 6}},
        {{7, 7, 7, 7, 7, 7, 7}, {200, 7}},
        {{7, 7, 7, 3, 3, 3}, {200, 3, 201, 3}},
        {{7, 7, 3, 3, 3, 3}, {200, 2, 3, 201, 3}},
        {{7, 7, 3, 3, 3, 7, 7, 7, 7}, {200, 2, 3, 201, 2, 7, 200, 3}},
        {{7, 7, 7, 7, 3}, {200, 4, 3}},         // a single coded pixel is a literal
        {{7, 7, 7, 7, 7, 3, 3}, {200, 5, 3, 3}},  // c + 2 closes; the next 3 is a literal
        {repeat(252, 7), {200, 252}},
        {repeat(253, 7), {200, 253}},
        {repeat(254, 7), {200, 253, 7}},
        {repeat(255, 7), {200, 253, 200, 2}},
        {repeat(300, 7), {200, 253, 200, 47}},
        {repeat(506, 7), {200, 253, 200, 253}},
        {repeat(1000, 5), repeat(1000, 5)},  // an uncoded colour stays literal however long
    };
    const EscapeTable table = sevenAndThree();
    for (const auto& c : cases) {
        SCOPED_TRACE("pixels " + show(c.pixels));
        Picture picture(kPixelCount, 5);
        std::copy(c.pixels.begin(), c.pixels.end(), picture.begin() + 1000);
        const Bytes expected = join({repeat(1000, 5), c.stream, repeat(kPixelCount - 1000 - c.pixels.size(), 5)});
        const Bytes stream = encode(picture, table);
        ASSERT_EQ(stream.size(), expected.size());
        // Show only the stretch around the sequence when it differs.
        const auto around = [](const Bytes& b) { return show(Bytes(b.begin() + 998, b.begin() + 1016)); };
        EXPECT_EQ(around(stream), around(expected));
        EXPECT_EQ(stream, expected);
    }
}

TEST(RunEncoder, TheLastThreePixelsEndAnyRunAndStayLiterals) {
    const std::vector<StreamCase> cases = {
        {{7, 7}, {7, 7}},
        {{7, 7, 7}, {7, 7, 7}},
        {{7, 7, 7, 7}, {200, 4}},
        {{7, 7, 7, 7, 7}, {200, 4, 7}},
        {{7, 7, 7, 7, 7, 7}, {200, 4, 7, 7}},
        {{7, 7, 7, 7, 7, 7, 7}, {200, 7}},
        {{7, 7, 7, 7, 7, 7, 7, 7}, {200, 7, 7}},
        {{7, 7, 7, 3}, {200, 3, 3}},
        {{7, 7, 7, 7, 3}, {200, 4, 3}},
        {{7, 7, 3, 3}, {200, 2, 3, 3}},
    };
    const EscapeTable table = sevenAndThree();
    for (const auto& c : cases) {
        SCOPED_TRACE("ending " + show(c.pixels));
        Picture picture(kPixelCount, 5);
        std::copy(c.pixels.begin(), c.pixels.end(), picture.end() - static_cast<std::ptrdiff_t>(c.pixels.size()));
        const Bytes stream = encode(picture, table);
        const Bytes expected = join({repeat(kPixelCount - c.pixels.size(), 5), c.stream});
        ASSERT_EQ(stream.size(), expected.size());
        EXPECT_EQ(show(Bytes(stream.end() - static_cast<std::ptrdiff_t>(c.stream.size() + 1), stream.end())),
                  show(Bytes(expected.end() - static_cast<std::ptrdiff_t>(c.stream.size() + 1), expected.end())));
        EXPECT_EQ(stream, expected);
    }
}

TEST(RunEncoder, APictureThatBeginsWithThreeCodedPixelsBeginsWithARun) {
    Picture picture(kPixelCount, 5);
    std::fill_n(picture.begin(), 3, std::uint8_t{7});
    const Bytes stream = encode(picture, sevenAndThree());
    EXPECT_EQ(show(Bytes(stream.begin(), stream.begin() + 4)), "200 3 5 5");
}

TEST(RunEncoder, ASingleColourIs252RunsOf253AndOneOf244) {
    for (const std::uint8_t colour : {std::uint8_t{0}, std::uint8_t{7}, std::uint8_t{255}}) {
        const Picture picture = testing::singleColourPicture(colour);
        const std::uint8_t code = colour == 0 ? 1 : 0;
        EscapeTable table;
        table.add({colour, code});
        Bytes expected;
        for (int k = 0; k < 252; ++k) expected.insert(expected.end(), {code, 253});
        expected.insert(expected.end(), {code, 244});
        EXPECT_EQ(encode(picture, table), expected) << int{colour};
    }
}

TEST(RunEncoder, NeighboursThatNeverRepeatGive64000Literals) {
    const Picture picture = testing::colourCyclePicture(2);
    EscapeTable table;
    table.add({0, 2});
    table.add({1, 3});
    EXPECT_EQ(encode(picture, table), picture);
}

struct RoundTrip {
    std::string name;
    Picture picture;
};

std::vector<RoundTrip> roundTripPictures() {
    std::vector<RoundTrip> pictures = {
        {"single colour 0", testing::singleColourPicture(0)},
        {"single colour 200", testing::singleColourPicture(200)},
        {"poster", testing::posterPicture()},
        {"noise of 2", testing::noisePicture(1, 2)},
        {"noise of 4", testing::noisePicture(2, 4)},
        {"noise of 16", testing::noisePicture(3, 16)},
        {"noise of 200", testing::noisePicture(4, 200)},
        {"noise of 256", testing::noisePicture(5, 256)},
        {"cycle of 128", testing::colourCyclePicture(128)},
        {"cycle of 129", testing::colourCyclePicture(129)},
        {"cycle of 255", testing::colourCyclePicture(255, 1)},
    };
    // Stretches across rows and around the longest run, ending at every phase of the picture.
    for (const std::size_t length : {2u, 3u, 4u, 5u, 7u, 251u, 252u, 253u, 254u, 255u, 256u, 257u,
                                     300u, 320u, 505u, 506u, 507u, 759u, 1000u, 6400u}) {
        pictures.push_back({"stripes of " + std::to_string(length), testing::stripesPicture(length, {1, 2, 3})});
    }
    // Every ending of up to nine pixels of one colour, after another colour.
    for (std::size_t tail = 1; tail <= 9; ++tail) {
        Picture picture = testing::stripesPicture(5, {4, 9});
        std::fill(picture.end() - static_cast<std::ptrdiff_t>(tail), picture.end(), std::uint8_t{4});
        picture[kPixelCount - tail - 1] = 9;
        pictures.push_back({"ending of " + std::to_string(tail), picture});
    }
    return pictures;
}

TEST(RunEncoder, TheDecoderOfTheTestsGivesBackEveryPictureAndTheBytesAreTheCycleByCycleOnes) {
    for (const auto& [name, picture] : roundTripPictures()) {
        SCOPED_TRACE(name);
        const ColourCensus census = takeColourCensus(PixelSpan(picture.data(), kPixelCount));
        if (census.escapeCount == 0) continue;  // such a picture is never compressed
        const EscapeTable table = buildEscapeTable(census);
        const auto stored = storedEscapeTable(table);
        const Bytes stream = encode(picture, table);

        const auto decoded = testing::decodeStream(stream, std::span(stored.data(), 2 * table.size()));
        EXPECT_EQ(decoded.fault, "");
        EXPECT_LE(stream.size(), kPixelCount);
        EXPECT_TRUE(decoded.pixels == picture);
        EXPECT_EQ(differenceFromReference(picture, table), "");
    }
}

TEST(RunEncoder, EveryStretchLengthRoundTripsWithCountsFrom2To253) {
    // A stretch of n pixels of a coded colour between uncoded ones, for every n up to 800, at
    // two places: well inside the picture and running into its last pixel.
    std::vector<bool> countSeen(256);
    const EscapeTable table = sevenAndThree();
    const std::uint8_t stored[] = {7, 200, 3, 201};
    for (std::size_t n = 1; n <= 800; ++n) {
        for (const std::size_t at : {std::size_t{777}, kPixelCount - n}) {
            Picture picture(kPixelCount, 5);
            std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(at), n, std::uint8_t{7});
            const auto decoded = testing::decodeStream(encode(picture, table), stored);
            ASSERT_EQ(decoded.fault, "") << n << " at " << at;
            ASSERT_TRUE(decoded.pixels == picture) << n << " at " << at;
            for (const unsigned count : decoded.runCounts) countSeen[count] = true;
        }
    }
    for (unsigned count = 2; count <= 253; ++count) EXPECT_TRUE(countSeen[count]) << count;
}

// A stretch of colour 7 (coded) of every length from 1 to 600, between neighbours of coded and
// uncoded colours, at the start of a picture, inside it and running into its last pixels. The
// pictures are short, so every placement is also near the picture's end when the stretch is.
TEST(RunEncoder, EveryStretchGivesTheBytesOfTheCycleByCycleEncoder) {
    struct Neighbours {
        const char* name;
        Bytes before;
        Bytes after;
    };
    const std::vector<Neighbours> neighbours = {
        {"uncoded", {5}, {5}},
        {"coded", {3}, {3}},
        {"pairs of coded", {5, 3, 3}, {3, 3, 5}},  // the first 7 is the literal after a pair
        {"triples of coded", {3, 3, 3}, {3, 3, 3}},
        {"mixed", {3, 3, 3, 3}, {5, 7, 7}},
    };
    struct Placement {
        const char* name;
        std::size_t lead;  // uncoded pixels before the neighbour
        std::size_t tail;  // uncoded pixels after the neighbour
        bool withBefore;
        bool withAfter;
    };
    const std::vector<Placement> placements = {
        {"at the first pixel", 0, 20, false, true},
        {"at the second pixel", 1, 20, false, true},
        {"at the third pixel", 2, 20, false, true},
        {"inside", 20, 20, true, true},
        {"neighbour ending at the last pixel", 20, 0, true, true},
        {"neighbour 1 pixel before the end", 20, 1, true, true},
        {"ending at the last pixel", 20, 0, true, false},
        {"ending 1 pixel before the end", 20, 1, true, false},
        {"ending 2 pixels before the end", 20, 2, true, false},
        {"ending 3 pixels before the end", 20, 3, true, false},
        {"ending 4 pixels before the end", 20, 4, true, false},
    };
    const EscapeTable table = sevenAndThree();
    for (std::size_t length = 1; length <= 600; ++length) {
        for (const auto& n : neighbours) {
            for (const auto& place : placements) {
                const Picture picture = join({repeat(place.lead, 5), place.withBefore ? n.before : Bytes{},
                                              repeat(length, 7), place.withAfter ? n.after : Bytes{},
                                              repeat(place.tail, 5)});
                ASSERT_EQ(differenceFromReference(picture, table), "")
                    << length << " pixels of 7, " << place.name << ", " << n.name << " neighbours";
            }
        }
    }
}

// Random pictures of stretches: many short ones (lone pixels, pairs, triples), some long,
// of coded and uncoded colours, and the picture's end falling anywhere in a stretch.
TEST(RunEncoder, RandomPicturesGiveTheBytesOfTheCycleByCycleEncoder) {
    std::mt19937 generator(2024);
    std::uniform_int_distribution<unsigned> colour(0, 7);  // 0 to 3 coded, 4 to 7 not
    std::uniform_int_distribution<std::size_t> shortLength(1, 4);
    std::uniform_int_distribution<std::size_t> longLength(5, 800);
    std::bernoulli_distribution isLong(0.2);
    EscapeTable table;
    for (std::uint8_t c = 0; c < 4; ++c) table.add({c, static_cast<std::uint8_t>(200 + c)});
    for (int round = 0; round < 40; ++round) {
        Picture picture;
        while (picture.size() < kPixelCount) {
            const std::size_t length = isLong(generator) ? longLength(generator) : shortLength(generator);
            picture.insert(picture.end(), std::min(length, kPixelCount - picture.size()),
                           static_cast<std::uint8_t>(colour(generator)));
        }
        ASSERT_EQ(differenceFromReference(picture, table), "") << "round " << round;
    }
}

// Encodes onto the end of a file on the fake host; returns the pending error it leaves.
dos::ErrorNumber encodeToFile(testing::FakeHost& host, const Picture& picture, const EscapeTable& table) {
    dos::Runtime run(host);
    return static_cast<dos::ErrorNumber>(run.execute([&](dos::Runtime& r) {
        const dos::FileHandle file = r.create("OUT.COM");
        encodePixels(r, file, PixelSpan(picture.data(), kPixelCount), table);
        return static_cast<int>(r.pendingError());
    }));
}

std::vector<testing::Operation> writes(const testing::FakeHost& host) {
    std::vector<testing::Operation> found;
    for (const auto& op : host.operations) {
        if (op.kind == testing::OperationKind::Write) found.push_back(op);
    }
    return found;
}

TEST(RunEncoder, TheStreamGoesToTheFileInBlocksOf4KB) {
    const Picture picture = testing::posterPicture();
    const EscapeTable table = buildEscapeTable(takeColourCensus(PixelSpan(picture.data(), kPixelCount)));
    const Bytes stream = encode(picture, table);

    testing::FakeHost host;
    EXPECT_EQ(encodeToFile(host, picture, table), dos::kNoError);
    EXPECT_EQ(host.file("OUT.COM"), stream);
    const auto done = writes(host);
    ASSERT_EQ(done.size(), (stream.size() + kStreamBufferSize - 1) / kStreamBufferSize);
    for (std::size_t k = 0; k + 1 < done.size(); ++k) EXPECT_EQ(done[k].size, kStreamBufferSize);
}

TEST(RunEncoder, AFailedBlockWriteLeavesThePendingErrorAndTheRestIsStillWritten) {
    const Picture picture = testing::colourCyclePicture(3);  // 64,000 literals: 16 blocks
    EscapeTable table;
    table.add({0, 3});
    struct Case {
        testing::Fault fault;
        dos::ErrorNumber pending;
    };
    // Operation 0 is the create; 1 is the first block, 16 the last one (1,024 bytes).
    for (const Case c : {Case{{1, 29, false}, 29}, Case{{5, dos::kNoError, true}, 101},
                         Case{{16, 152, false}, 152}}) {
        testing::FakeHost host;
        host.fault = c.fault;
        EXPECT_EQ(encodeToFile(host, picture, table), c.pending) << c.fault.at;
        EXPECT_EQ(writes(host).size(), 16u);
    }
}

}  // namespace
}  // namespace lumacoil
