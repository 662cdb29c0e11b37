// The viewer executable byte by byte: both layouts, the fields that depend on the picture,
// the order of the writes and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "codec/census.hpp"
#include "codec/palette_packing.hpp"
#include "codec/viewer_executable.hpp"
#include "core/stop_sites.hpp"
#include "core/viewer_executable_file.hpp"
#include "dos/runtime.hpp"
#include "tests/codec/stream_decoder.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/pictures.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::Fault;
using testing::OperationKind;
using testing::Picture;

// What one run leaves behind, so that a test can compare a failing run with a whole one. The exit
// code starts at -1, which stands until execute() returns.
struct Written {
    int exitCode = -1;
    Bytes file;
    std::string console;
    std::vector<std::size_t> writeSizes;
    // The create counts too, so a run that stops at write k shows k + 1 operations.
    std::size_t fileOperationCount = 0;  // all but the console's
};

// Creates OUT.COM, writes the executable into it and then, as the run does, checks the first
// success line.
Written writeExecutable(const Picture& picture, bool compressed, std::optional<Fault> fault = {},
                        const Palette& palette = testing::rampPalette()) {
    testing::FakeHost host;
    // The fault has to be in place before execute(), because it is addressed by operation number
    // and the create is already operation 0.
    host.fault = fault;
    dos::Runtime run(host);
    Written out;
    out.exitCode = run.execute([&](dos::Runtime& r) {
        const dos::FileHandle file = r.create("OUT.COM");
        const PixelSpan pixels(picture.data(), kPixelCount);
        // A checked write that fails ends the writer with something other than Continue, and the
        // check below is then skipped. The stream's writes are not checked one by one, so their
        // failure is still pending when Continue comes back.
        if (writeViewerExecutable(r, file, compressed, buildEscapeTable(takeColourCensus(pixels)),
                                  packPalette(palette), pixels) == dos::Step::Continue) {
            // The result can be dropped because nothing is left to do. A pending error still
            // becomes the exit code and the console report, although the lambda returns 0.
            static_cast<void>(r.check(sites::kSuccessLine));
        }
        return 0;
    });
    out.file = host.file("OUT.COM");
    out.console = host.console();
    for (const auto& op : host.operations) {
        // The size is the one asked for, so a failed write appears in the list like the others.
        if (op.kind == OperationKind::Write) out.writeSizes.push_back(op.size);
    }
    out.fileOperationCount = static_cast<std::size_t>(std::count_if(
        host.operations.begin(), host.operations.end(),
        [](const testing::Operation& op) { return op.kind != OperationKind::Console; }));
    return out;
}

// Copies the bytes [offset, offset + length). The caller keeps that range inside the file, as the
// iterators check nothing.
Bytes slice(const Bytes& file, std::size_t offset, std::size_t length) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

const std::string kTechnology = "Image compressed with Braidwell-Nimbus(im) Technology.";

// The bytes that every executable shares with the listing of the viewer's code, by offset.
void expectCommonCode(const Bytes& file, std::size_t tailAt) {
    EXPECT_EQ(slice(file, 0, 10), (Bytes{0x0E, 0x1F, 0x68, 0x00, 0xA0, 0x07, 0xB0, 0x13, 0xCD, 0x10}));
    // The two bytes that follow are left out here: the palette's address differs between the
    // layouts, and each test checks its own.
    EXPECT_EQ(file[20], 0xBE);  // mov si, followed by the palette's address
    EXPECT_EQ(slice(file, 23, 4), (Bytes{0xAD, 0x8B, 0xD8, 0xAC}));
    EXPECT_EQ(slice(file, 68, 4), (Bytes{0xE2, 0xD1, 0x33, 0xFF}));  // loop; xor di, di
    // The closing code is 13 bytes in both layouts and only its place differs: 77 uncompressed,
    // 120 compressed. The signature follows it directly, at 90 or 133.
    EXPECT_EQ(slice(file, tailAt, 13),
              (Bytes{0x33, 0xC0, 0xCD, 0x16, 0xB8, 0x03, 0x00, 0xCD, 0x10, 0xB4, 0x4C, 0xCD, 0x21}));
}

// The signature is 147 bytes: one lead byte, 54 of kTechnology, a credit sentence of 70 and a
// revision of 22. Of the credit sentence only the length and the full stop are checked.
void expectSignatureAt(const Bytes& file, std::size_t at) {
    EXPECT_EQ(file[at], 0x93);
    EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 1),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 1 + kTechnology.size())),
              kTechnology);
    const std::string rest(file.begin() + static_cast<std::ptrdiff_t>(at + 1 + kTechnology.size()),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 147));
    EXPECT_EQ(rest.size(), 70u + 22u);
    EXPECT_EQ(rest[69], '.');  // the credit sentence's full stop
    EXPECT_EQ(rest.substr(70), " Revision 1.0 (1999.5)");
    EXPECT_EQ(file[at + 146], ')');
}

TEST(ViewerExecutable, UncompressedHoldsCodeSignaturePaletteAndThePixelsAsTheyAre) {
    for (const Picture& picture : {testing::noisePicture(11), testing::posterPicture()}) {
        const Written out = writeExecutable(picture, false);
        ASSERT_EQ(out.exitCode, 0);
        // 813 bytes come before the 64,000 pixels: the signature ends at 90 + 147 = 237, and the
        // packed palette takes 576 more.
        ASSERT_EQ(out.file.size(), 64813u);
        expectCommonCode(out.file, 77);
        // A COM file is loaded at offset 256, so the palette at file offset 237 has the address
        // 493, which is 01EDh, low byte first.
        EXPECT_EQ(slice(out.file, 21, 2), (Bytes{0xED, 0x01}));
        // The count 7D00h is 32,000 words, which is the 64,000 pixels.
        EXPECT_EQ(slice(out.file, 72, 5), (Bytes{0xB9, 0x00, 0x7D, 0xF3, 0xA5}));
        expectSignatureAt(out.file, 90);
        const PackedPalette packed = packPalette(testing::rampPalette());
        EXPECT_EQ(slice(out.file, 237, 576), Bytes(packed.begin(), packed.end()));
        EXPECT_TRUE(slice(out.file, 813, 64000) == picture);
        // Each piece in one write, the pixels included.
        EXPECT_EQ(out.writeSizes, (std::vector<std::size_t>{21, 2, 49, 5, 13, 147, 576, 64000}));
    }
}

TEST(ViewerExecutable, CompressedFieldsTableAndStreamFollowTheEscapeCount) {
    struct Case {
        std::string name;
        Picture picture;
        // A 0 here or in fileSize leaves that value unchecked, as for the poster; its stream is
        // still decoded and compared.
        std::size_t entries;
        std::size_t fileSize;
    };
    // The table starts at 133 + 147 + 576 = 856 and takes two bytes an entry. A picture of
    // literals therefore gives 856 + 2n + 64,000 bytes. The single colour gives 858 bytes and 253
    // runs of two bytes: 252 runs of 253 pixels and a last one of 244. Escape codes are byte
    // values that the picture does not use, so 129 colours leave 127 codes and 255 leave one.
    const Case cases[] = {
        {"single colour", testing::singleColourPicture(9), 1, 1364},
        {"two colours, 64,000 literals", testing::colourCyclePicture(2), 2, 64856 + 4},
        {"128 colours, 64,000 literals", testing::colourCyclePicture(128), 128, 64856 + 256},
        {"129 colours", testing::colourCyclePicture(129), 127, 64856 + 254},
        {"255 colours", testing::colourCyclePicture(255, 3), 1, 64856 + 2},
        {"poster", testing::posterPicture(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written out = writeExecutable(c.picture, true);
        ASSERT_EQ(out.exitCode, 0);
        const Bytes& file = out.file;
        if (c.fileSize != 0) {
            EXPECT_EQ(file.size(), c.fileSize);
        }

        expectCommonCode(file, 120);
        // 0218h is 536, the load offset 256 plus the palette's file offset 280.
        EXPECT_EQ(slice(file, 21, 2), (Bytes{0x18, 0x02}));
        EXPECT_EQ(slice(file, 72, 2), (Bytes{0x81, 0xC6}));
        EXPECT_EQ(slice(file, 76, 3), (Bytes{0xAC, 0x56, 0xB9}));
        // 0458h is 1112, the load offset 256 plus the table's file offset 856. It is the same for
        // every picture, as the table's length does not move its start.
        EXPECT_EQ(slice(file, 81, 3), (Bytes{0xBE, 0x58, 0x04}));  // mov si, 0458h
        expectSignatureAt(file, 133);
        const PackedPalette packed = packPalette(testing::rampPalette());
        EXPECT_EQ(slice(file, 280, 576), Bytes(packed.begin(), packed.end()));

        // The entry count is taken from the file itself, and the table and the stream are then
        // located with it, so a wrong field also shows up in the decoding.
        const auto n = static_cast<std::size_t>(file[79] | file[80] << 8);
        if (c.entries != 0) {
            EXPECT_EQ(n, c.entries);
        }
        // This field is the table's length in bytes, twice the entry count. It needs both bytes:
        // 128 entries give 256.
        EXPECT_EQ(file[74] | file[75] << 8, 2 * n);
        // No more than 128 entries can occur, since each needs a used colour and an unused byte
        // value, and the two together make 256.
        EXPECT_EQ(file[80], 0);

        const Bytes table = slice(file, 856, 2 * n);
        // No length is checked for the stream: it runs to the end of the file, and the decoder
        // reports a fault if bytes remain after pixel 64,000.
        const Bytes stream(file.begin() + static_cast<std::ptrdiff_t>(856 + 2 * n), file.end());
        const auto decoded = testing::decodeStream(stream, table);
        EXPECT_EQ(decoded.fault, "");
        EXPECT_TRUE(decoded.pixels == c.picture);
        // After the 13 checked writes the stream goes out in blocks of 4096 bytes with a shorter
        // last one: 64,000 bytes take 16 writes, 506 bytes take one.
        EXPECT_EQ(out.writeSizes.size() - 13, (stream.size() + 4095) / 4096);
        // The fields that depend on the entry count are written on their own: the sizes place the
        // fourth to ninth writes at 72, 74, 76, 78, 79 and 81, so the fifth is the table length
        // and the eighth the entry count.
        EXPECT_EQ(std::vector<std::size_t>(out.writeSizes.begin(), out.writeSizes.begin() + 13),
                  (std::vector<std::size_t>{21, 2, 49, 2, 2, 2, 1, 2, 39, 13, 147, 576, 2 * n}));
    }
}

TEST(ViewerExecutable, FieldsForOneAnd128Entries) {
    const Bytes one = writeExecutable(testing::singleColourPicture(0), true).file;
    EXPECT_EQ(slice(one, 74, 2), (Bytes{0x02, 0x00}));
    EXPECT_EQ(slice(one, 79, 2), (Bytes{0x01, 0x00}));
    EXPECT_EQ(slice(one, 856, 2), (Bytes{0x00, 0x01}));  // colour 0, escape code 1
    // 253 is the longest run: the encoder takes pixels by threes up to 252 and closes the run with
    // one more.
    EXPECT_EQ(slice(one, 858, 2), (Bytes{0x01, 253}));   // the stream's first run

    // Colours 0 to 127 are all used, so the codes are 128 to 255 in the same order. Neighbouring
    // pixels always differ, so no run is worth writing and the stream equals the picture.
    const Picture picture = testing::colourCyclePicture(128);
    const Bytes full = writeExecutable(picture, true).file;
    EXPECT_EQ(slice(full, 74, 2), (Bytes{0x00, 0x01}));
    EXPECT_EQ(slice(full, 79, 2), (Bytes{0x80, 0x00}));
    EXPECT_EQ(slice(full, 856, 2), (Bytes{0, 128}));    // the table's first entry
    EXPECT_EQ(slice(full, 1110, 2), (Bytes{127, 255}));  // and its last
    EXPECT_TRUE(slice(full, 1112, 64000) == picture);   // the stream: 64,000 literals
}

TEST(ViewerExecutable, TheVariantsShareTheirFirst72BytesButThePaletteAddress) {
    const Picture picture = testing::posterPicture();
    Bytes compressed = writeExecutable(picture, true).file;
    Bytes uncompressed = writeExecutable(picture, false).file;
    // 72 is the sum of the first three writes, 21 + 2 + 49, after which the layouts part.
    compressed.resize(72);
    uncompressed.resize(72);
    for (std::size_t i = 0; i < 72; ++i) {
        if (i == 21 || i == 22) {
            // Both bytes differ, EDh 01h against 18h 02h, so each can be tested alone.
            EXPECT_NE(compressed[i], uncompressed[i]);
        } else {
            EXPECT_EQ(compressed[i], uncompressed[i]) << i;
        }
    }
}

std::string report(dos::ErrorNumber error, dos::Location at) {
    char text[48];
    // With a three-digit error the line is 33 characters and fits the buffer. Smaller errors are
    // padded, so 5 prints as 005.
    std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", unsigned{error},
                  unsigned{at.segment}, unsigned{at.offset});
    return text;
}

TEST(ViewerExecutable, AFailedCheckedWriteStopsAtOnceAndKeepsWhatWentBefore) {
    const Picture picture = testing::noisePicture(21, 16);
    for (const bool compressed : {true, false}) {
        const Written whole = writeExecutable(picture, compressed);
        // Compressed, these are the writes before the stream; uncompressed, they are all the
        // writes, the pixels included.
        const std::size_t checkedWrites = compressed ? 13 : 8;
        for (std::size_t step = 1; step <= checkedWrites; ++step) {
            SCOPED_TRACE((compressed ? "compressed, step " : "uncompressed, step ") + std::to_string(step));
            // Operation 0 is the create, so write k is operation k. Every third step fails by a
            // short transfer (a full disk), the others with a DOS error.
            const bool full = step % 3 == 0;
            // Step 1 fails with 5, step 2 with 152 and step 3 with 101. A short transfer carries
            // no DOS error of its own, so the fault holds kNoError and the run itself must come up
            // with 101.
            const dos::ErrorNumber error = full ? 101 : static_cast<dos::ErrorNumber>(step % 2 ? 5 : 152);
            const Written out = writeExecutable(picture, compressed, Fault{step, full ? dos::kNoError : error, full});

            // Each step has its own location, so the reported address tells which write failed.
            const auto site = compressed ? sites::writerCompressedStep(static_cast<std::uint16_t>(step))
                                         : sites::writerUncompressedStep(static_cast<std::uint16_t>(step));
            EXPECT_EQ(out.exitCode, error);
            EXPECT_EQ(out.console, report(error, site));
            EXPECT_EQ(out.fileOperationCount, step + 1) << "no write after the failed one";
            const std::size_t before = std::accumulate(whole.writeSizes.begin(),
                                                       whole.writeSizes.begin() + static_cast<std::ptrdiff_t>(step - 1),
                                                       std::size_t{0});
            // A short transfer leaves half of its bytes, rounded down: at step 3 the file keeps 21
            // + 2 + 24 = 47 bytes. A DOS error leaves none.
            const std::size_t kept = before + (full ? whole.writeSizes[step - 1] / 2 : 0);
            EXPECT_TRUE(out.file == slice(whole.file, 0, kept));
        }
    }
}

TEST(ViewerExecutable, AFailedStreamWriteSurfacesAtTheNextCheck) {
    const Picture picture = testing::noisePicture(21, 16);
    const Written whole = writeExecutable(picture, true);
    const std::size_t blocks = whole.writeSizes.size() - 13;
    // With fewer blocks the first and the last could coincide or leave little to follow the
    // failure.
    ASSERT_GE(blocks, 3u);
    for (const std::size_t block : {std::size_t{1}, blocks}) {
        // The create is operation 0 and the checked writes are 1 to 13, so stream block b is
        // operation 13 + b.
        const Written out = writeExecutable(picture, true, Fault{13 + block, 29, false});
        EXPECT_EQ(out.exitCode, 29);
        EXPECT_EQ(out.console, report(29, sites::kSuccessLine));
        // The encoder went on to its end: every block was still attempted.
        EXPECT_EQ(out.writeSizes, whole.writeSizes);
        // Only the failed block is absent, and later blocks close up behind it. Block 1 is entry
        // 13 of the sizes, so its failure costs 4096 bytes.
        EXPECT_EQ(out.file.size(), whole.file.size() - whole.writeSizes[13 + block - 1]);
    }
}

}  // namespace
}  // namespace lumacoil
