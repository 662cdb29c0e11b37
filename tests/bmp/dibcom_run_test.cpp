// Whole runs of DIBCOM on the fake host: the console bytes, the exit code and the files left
// for every outcome of the conversion, and the same executable as PIXCOM's from the same
// picture.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "bmp/bmp_import.hpp"
#include "core/file_names.hpp"
#include "core/run_sequence.hpp"
#include "tests/bmp/bmp_fixtures.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/programs.hpp"
#include "profiles/pixcom_profile.hpp"
#include "profiles/dibcom_profile.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::FakeHost;
using testing::Fault;
using testing::OperationKind;
using testing::bmp::makeBmp;

// The title repeats the one in kDibcomProfile as a literal, so a change to the profile's banner
// shows up here as a failure instead of passing along with it.
const std::string kBanner = testing::bannerFor("Lumacoil for BMP Image");
const std::string kUnsupported =
    "Unsupported format.\r\nThe size of BMP must be 320x200 with 256 color depth.\r\n";

// Every report expected of a successful run is built here, up to the last line break. The unused
// count is derived from the used one, as the two share the 256 palette entries: 8 used gives 248
// unused, 255 used gives 1.
std::string successReport(const std::string& image, const std::string& executable, int used,
                          bool compressed) {
    return kBanner + "Number of color(s) used:   " + std::to_string(used) +
           "\r\nNumber of color(s) unused: " + std::to_string(256 - used) + "\r\n\r\nCompression: " +
           (compressed ? "Yes" : "No") + "\r\n\r\nEmbedded viewer has been successfully integrated.\r\n" +
           "Image file:      " + image + "\r\nExecutable file: " + executable + "\r\n";
}

// The index of the n-th operation of `kind` on `name` in a run's log.
std::optional<std::size_t> operationIndex(const FakeHost& host, OperationKind kind,
                                          const std::string& name, std::size_t n = 0) {
    // Counts only matching operations, as the && reaches seen++ only once kind and name agree.
    // With n = 1 the first match raises seen to 1 and the second is returned, as its index in the
    // whole log and not among the matches.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < host.operations.size(); ++i) {
        const auto& op = host.operations[i];
        if (op.kind == kind && op.name == name && seen++ == n) return i;
    }
    return std::nullopt;
}

std::map<std::string, Bytes> filesOf(const FakeHost& host) {
    std::map<std::string, Bytes> files;
    for (const std::string& name : host.names()) {
        // Contents are taken only for names the host reports as files; other names are covered by
        // the tests' comparisons of names().
        if (host.hasFile(name)) files[name] = host.file(name);
    }
    return files;
}

// --- Runs that end in a failed conversion ---------------------------------------------------

struct FailedRunCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters and digits, as GoogleTest requires.
    const char* name;
    std::size_t pool;
    // Called a second time, on another host, when the case has a fault, so it must set up the same
    // files on each call.
    std::function<void(FakeHost&)> arrange;
    std::optional<Fault> fault;  // `at` is the n-th write to SUNSET.TMP, given in `at`
    std::string console;         // after the banner
    int exitCode;
    std::set<std::string> left;  // the names on the fake disk after the run
};

// Lets GoogleTest show a failing case by its name; without it the parameter would be printed as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const FailedRunCase& c) { return out << c.name; }

class DibcomFailedRun : public ::testing::TestWithParam<FailedRunCase> {};

// Each case is one run on a prepared disk. A case with a fault is run twice: first on an
// undisturbed host to learn where in the operation log the wanted write falls, then on the host
// under test with the fault set to that place. This works because both runs do the same operations
// up to the fault.
TEST_P(DibcomFailedRun, PrintsItsMessageAndLeavesOnlyTheUsersFiles) {
    const FailedRunCase& c = GetParam();
    FakeHost host("SUNSET.BMP", c.pool);
    c.arrange(host);
    // Taken after the files are arranged and before the run, so it holds exactly what the user had
    // on the disk.
    const std::map<std::string, Bytes> before = filesOf(host);
    if (c.fault) {
        // Fail the n-th write of the temporary file, found in a clean run of the same files.
        FakeHost clean("SUNSET.BMP", c.pool);
        c.arrange(clean);
        static_cast<void>(runTool(kDibcomProfile, clean));  // only its operations are wanted
        const auto at = operationIndex(clean, OperationKind::Write, "SUNSET.TMP", c.fault->at);
        // Ends the test here if the clean run never made that write; the optional is dereferenced
        // below.
        ASSERT_TRUE(at);
        host.fault = *c.fault;
        // The case's count of writes gives way to an index into all operations. For the full disk,
        // `at` = 1 means the second write to SUNSET.TMP, and is replaced by that write's position
        // in the log.
        host.fault->at = *at;
    }

    EXPECT_EQ(runTool(kDibcomProfile, host), c.exitCode);
    EXPECT_EQ(host.console(), kBanner + c.console);
    // An exact match: a leftover temporary file fails it, and so does a lost input or an
    // executable made in spite of the failure.
    EXPECT_EQ(host.names(), c.left);
    for (const auto& [name, content] : before) {
        // A file that has gone is already reported by the comparison of names, so only the
        // contents of those still there are compared.
        if (host.hasFile(name)) {
            EXPECT_EQ(host.file(name), content) << name;
        }
    }
}

void wellFormed(FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp()); }

// The exit code tells apart failures that share a message: "Unable to access file." comes with 128
// when the input or a temporary name cannot be had and with 131 when a write fails. The short
// files sit at edges of the fixture's layout: 53 bytes is one less than the 54 before the colour
// table, and 65,000 is 78 short of the 65,078 that the pixels need.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DibcomFailedRun,
    ::testing::Values(
        // The temporary file made beside a missing BMP is removed again.
        FailedRunCase{"MissingBmp", 256 * 1024, [](FakeHost&) {}, std::nullopt,
                      "Unable to access file.\r\n", 128, {}},
        FailedRunCase{"Bmp640x480", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp({.width = 640, .height = 480})); },
                      std::nullopt, kUnsupported, 129, {"SUNSET.BMP"}},
        FailedRunCase{"Rle8", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp({.compression = 1})); },
                      std::nullopt, kUnsupported, 129, {"SUNSET.BMP"}},
        FailedRunCase{"MemoryShortByOneByte", 127'999, wellFormed, std::nullopt,
                      "Insufficient memory.\r\n", 130, {"SUNSET.BMP"}},
        FailedRunCase{"DiskFullAtThePixels", 256 * 1024, wellFormed, Fault{1, 0, true},
                      "Unable to access file.\r\n", 131, {"SUNSET.BMP"}},
        FailedRunCase{"DriveNotReadyAtThePalette", 256 * 1024, wellFormed, Fault{0, 152, false},
                      "Unable to access file.\r\n", 131, {"SUNSET.BMP"}},
        FailedRunCase{"SignatureBA", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp({.signature1 = 0x41})); },
                      std::nullopt, "Invalid BMP format.\r\n", 132, {"SUNSET.BMP"}},
        // The stop inside the conversion: no message of DIBCOM's own, the empty file stays.
        FailedRunCase{"Only53Bytes", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp({.length = 53})); },
                      std::nullopt, "Runtime error 100 at 0003:0001.\r\n", 100,
                      {"SUNSET.BMP", "SUNSET.TMP"}},
        FailedRunCase{"ShortOfThePixels", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.BMP", makeBmp({.length = 65'000})); },
                      std::nullopt, "Runtime error 100 at 0003:0003.\r\n", 100,
                      {"SUNSET.BMP", "SUNSET.TMP"}},
        // The user's SUNSET.TMP survives a failed run; only SUNSET.T01, made by the run, goes.
        FailedRunCase{"UnsupportedBesideAnExistingTmp", 256 * 1024,
                      [](FakeHost& h) {
                          // A negative height is stored as its two's complement in the header, and
                          // the run is expected to refuse it like any other wrong size.
                          h.putFile("SUNSET.BMP", makeBmp({.height = -200}));
                          h.putFile("SUNSET.TMP", Bytes{'m', 'i', 'n', 'e'});
                      },
                      std::nullopt, kUnsupported, 129, {"SUNSET.BMP", "SUNSET.TMP"}},
        FailedRunCase{"MissingBmpBesideAnExistingTmp", 256 * 1024,
                      [](FakeHost& h) { h.putFile("SUNSET.TMP", Bytes{'m', 'i', 'n', 'e'}); },
                      std::nullopt, "Unable to access file.\r\n", 128, {"SUNSET.TMP"}},
        FailedRunCase{"AllTemporaryNamesTaken", 256 * 1024,
                      [](FakeHost& h) {
                          h.putFile("SUNSET.BMP", makeBmp());
                          // Takes every name the run may try, from 0 to kTemporaryNameAttempts -
                          // 1, so that none is left to create.
                          for (unsigned k = 0; k < kTemporaryNameAttempts; ++k) {
                              h.putFile(temporaryNameCandidate("SUNSET.TMP", k), Bytes{1});
                          }
                      },
                      std::nullopt, "Unable to access file.\r\n", 128,
                      [] {
                          // Built by the same loop as the files above, so the expected names
                          // follow if the number of attempts changes.
                          std::set<std::string> all{"SUNSET.BMP"};
                          for (unsigned k = 0; k < kTemporaryNameAttempts; ++k) {
                              all.insert(temporaryNameCandidate("SUNSET.TMP", k));
                          }
                          return all;
                      }()}),
    [](const ::testing::TestParamInfo<FailedRunCase>& c) { return std::string(c.param.name); });

// --- Successful runs ------------------------------------------------------------------------

// PIXCOM's executable from a raw image, on a fake host of its own.
Bytes pixcomExecutable(const Bytes& raw, const std::string& option) {
    FakeHost host("PICTURE.RAW " + option);
    host.putFile("PICTURE.RAW", raw);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(runTool(kPixcomProfile, host), 0);
    return host.file("PICTURE.COM");
}

TEST(DibcomRun, MakesTheSameExecutableAsPixcomFromTheSamePicture) {
    struct Case {
        const char* sample;
        int used;
        const char* option;
        bool compressed;
    };
    // The poster is run with and without /D, so both the compressed and the uncompressed
    // executable are compared; the dither sample adds a picture with 255 colours in use.
    for (const Case& c : {Case{"poster", 8, "", true}, Case{"poster", 8, "/D", false},
                         Case{"dither", 255, "", true}}) {
        FakeHost host(std::string("SUNSET.BMP ") + c.option);
        host.putFile("SUNSET.BMP", testing::sampleBytes(std::string(c.sample) + ".bmp"));
        EXPECT_EQ(runTool(kDibcomProfile, host), 0) << c.sample << c.option;
        EXPECT_EQ(host.console(), successReport("SUNSET.BMP", "SUNSET.COM", c.used, c.compressed));
        // Only the input and the executable may remain, which shows that the temporary file was
        // removed.
        EXPECT_EQ(host.names(), (std::set<std::string>{"SUNSET.BMP", "SUNSET.COM"}));
        EXPECT_EQ(host.file("SUNSET.COM"),
                  pixcomExecutable(testing::sampleBytes(std::string(c.sample) + ".raw"), c.option))
            << c.sample << c.option;
        EXPECT_EQ(host.openFileCount(), 0u);
    }
}

// The pair of the MemoryShortByOneByte case, which fails with 127,999. Holding both blocks at once
// would take 192,000 bytes, so this pool is enough only if the first is released in time.
TEST(DibcomRun, ExactlyTheMemoryOfTheConversionIsEnoughForTheWholeRun) {
    // The conversion gives its 128,000 bytes back before the load asks for 64,000.
    FakeHost host("SUNSET.BMP", 128'000);
    host.putFile("SUNSET.BMP", testing::sampleBytes("poster.bmp"));
    EXPECT_EQ(runTool(kDibcomProfile, host), 0);
    EXPECT_TRUE(host.hasFile("SUNSET.COM"));
}

TEST(DibcomRun, LoadsAndRemovesTheTemporaryFileByTheNameItWasCreatedUnder) {
    struct Case {
        const char* name;
        const char* argument;
        std::function<void(FakeHost&)> arrange;
        const char* tempName;
    };
    const Bytes poster = testing::sampleBytes("poster.bmp");
    // In each case SUNSET.TMP is already taken, by the input, a link or another file, so the run
    // has to move on to SUNSET.T01. The lambdas hold the poster by reference, which outlives the
    // loop.
    for (const Case& c :
         {Case{"TheInputItself", "SUNSET.TMP", [&](FakeHost& h) { h.putFile("SUNSET.TMP", poster); },
               "SUNSET.T01"},
          Case{"ALinkToTheInput", "SUNSET.BMP",
               [&](FakeHost& h) {
                   h.putFile("SUNSET.BMP", poster);
                   h.putLink("SUNSET.TMP", "SUNSET.BMP");
               },
               "SUNSET.T01"},
          Case{"AnUnrelatedFile", "SUNSET.BMP",
               [&](FakeHost& h) {
                   h.putFile("SUNSET.BMP", poster);
                   h.putFile("SUNSET.TMP", Bytes{'k', 'e', 'e', 'p'});
               },
               "SUNSET.T01"}}) {
        FakeHost host(c.argument);
        c.arrange(host);
        const std::map<std::string, Bytes> before = filesOf(host);
        // The names before the run plus the executable are what must be there after it, so the
        // link has to survive as well.
        std::set<std::string> names = host.names();
        EXPECT_EQ(runTool(kDibcomProfile, host), 0) << c.name;
        // The report must name the file the user gave, not the temporary one that was loaded.
        EXPECT_EQ(host.console(), successReport(c.argument, "SUNSET.COM", 8, true)) << c.name;
        for (const auto& [name, content] : before) EXPECT_EQ(host.file(name), content) << c.name;
        names.insert("SUNSET.COM");
        EXPECT_EQ(host.names(), names) << c.name;
        // The run loaded and removed the file it created, and touched no other.
        EXPECT_TRUE(operationIndex(host, OperationKind::Remove, c.tempName)) << c.name;
        for (const auto& op : host.operations) {
            if (op.kind == OperationKind::Remove) {
                EXPECT_EQ(op.name, c.tempName) << c.name;
            }
        }
    }
}

}  // namespace
}  // namespace lumacoil
