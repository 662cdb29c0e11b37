// The real host: host errors become the DOS error numbers, files behave as DOS files do.
#include "dos/posix_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace lumacoil::dos {
namespace {

namespace fs = std::filesystem;

class PosixHostTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void putFile(const std::string& name, const std::string& content) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the content is in the file before the test goes on.
        std::ofstream(path(name), std::ios::binary) << content;
    }

    const lumacoil::testing::TempDir dir_;
    // Must stay above host_: members are initialized in the order of their declaration, and host_
    // is built from this array.
    const char* argv_[1] = {"test"};
    PosixHost host_{1, argv_};
};

TEST(ErrorNumbers, HostErrorsMapToTheDosNumbers) {
    struct Case {
        int hostError;
        Direction direction;
        ErrorNumber expected;
    };
    // The direction decides the number for EIO: 160 when writing, 161 when reading, 162 for
    // anything else.
    const Case cases[] = {
        {0, Direction::Other, 0},         {ENOENT, Direction::Other, 2},
        {ENOTDIR, Direction::Other, 3},   {ENAMETOOLONG, Direction::Other, 3},
        {EMFILE, Direction::Other, 4},    {ENFILE, Direction::Other, 4},
        {EACCES, Direction::Other, 5},    {EPERM, Direction::Other, 5},
        {EISDIR, Direction::Other, 5},    {EBADF, Direction::Other, 6},
        {EEXIST, Direction::Other, 80},   {ENOSPC, Direction::Writing, 101},
        {EROFS, Direction::Other, 150},   {ENXIO, Direction::Other, 152},
        {EIO, Direction::Writing, 160},   {EIO, Direction::Reading, 161},
        {EIO, Direction::Other, 162},     {EOVERFLOW, Direction::Other, 162},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorNumberFromErrno(c.hostError, c.direction), c.expected) << "errno " << c.hostError;
    }
}

TEST_F(PosixHostTest, OpeningFailsAsDosWouldForMissingFilesPathsAndDirectories) {
    FileHandle handle = kNoFile;
    EXPECT_EQ(host_.openExisting(path("missing.raw"), handle), kFileNotFound);
    // A missing directory on the way gives ENOENT just as a missing file does, so the result is 2.
    // Path not found (3) needs ENOTDIR, which the host reports when a plain file stands where a
    // directory should, as in plain/inside below.
    EXPECT_EQ(host_.openExisting(path("nodir/missing.raw"), handle), kFileNotFound);
    putFile("plain", "x");
    EXPECT_EQ(host_.openExisting(path("plain/inside"), handle), kPathNotFound);
    fs::create_directory(path("adir"));
    EXPECT_EQ(host_.openExisting(path("adir"), handle), kAccessDenied);
    // The failed opens above have left the caller's handle as it was.
    EXPECT_EQ(handle, kNoFile);
    EXPECT_EQ(host_.create(path("adir"), handle), kAccessDenied);
    EXPECT_EQ(host_.remove(path("adir")), kAccessDenied);
    EXPECT_TRUE(fs::is_directory(path("adir")));
}

TEST_F(PosixHostTest, ExistingFilesAreOpenedForReadingAndWriting) {
    putFile("in.raw", "abc");
    FileHandle handle = kNoFile;
    ASSERT_EQ(host_.openExisting(path("in.raw"), handle), kNoError);
    // The handle is passed straight to fcntl, so this relies on it being the host's own descriptor
    // number.
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_ACCMODE, O_RDWR);
    std::array<std::uint8_t, 8> buffer{};
    // Eight bytes are asked for and three exist: at this level a short read is a smaller count,
    // not an error.
    const Transfer got = host_.read(handle, buffer);
    EXPECT_EQ(got.error, kNoError);
    EXPECT_EQ(got.moved, 3u);
    EXPECT_EQ(host_.close(handle), kNoError);
}

TEST_F(PosixHostTest, CreateReplacesAndCreateNewNeverTouchesAnExistingName) {
    putFile("out.com", "old content");
    FileHandle handle = kNoFile;
    EXPECT_EQ(host_.createNew(path("out.com"), handle), kFileExists);
    EXPECT_EQ(fs::file_size(path("out.com")), 11u);
    // A link whose target is missing still occupies its name. Creating must fail on the link
    // itself; following it would make the file nowhere.
    fs::create_symlink(path("nowhere"), path("dangling.tmp"));
    EXPECT_EQ(host_.createNew(path("dangling.tmp"), handle), kFileExists);
    EXPECT_FALSE(fs::exists(path("nowhere")));

    ASSERT_EQ(host_.create(path("out.com"), handle), kNoError);
    const std::uint8_t bytes[] = {1, 2};
    EXPECT_EQ(host_.write(handle, bytes).moved, 2u);
    EXPECT_EQ(host_.close(handle), kNoError);
    // 2 and not 11: nothing of the old content is left behind the new bytes.
    EXPECT_EQ(fs::file_size(path("out.com")), 2u);
}

TEST_F(PosixHostTest, CreateReplacesALinkByANewFileAndNeverWritesThroughIt) {
    putFile("target.txt", "someone's text");
    fs::permissions(path("target.txt"), fs::perms::owner_read);  // a read-only target: only the link goes
    fs::create_symlink(path("target.txt"), path("live.com"));
    fs::create_symlink(path("missing.txt"), path("dangling.com"));
    putFile("shared.txt", "shared");
    fs::create_hard_link(path("shared.txt"), path("hard.com"));
    // Each name reaches other content in its own way: a link to a file, a link to nothing, and a
    // second name for a file. In all three cases the name must end up as a fresh one-byte file.
    for (const char* name : {"live.com", "dangling.com", "hard.com"}) {
        SCOPED_TRACE(name);
        FileHandle handle = kNoFile;
        ASSERT_EQ(host_.create(path(name), handle), kNoError);
        const std::uint8_t bytes[] = {7};
        EXPECT_EQ(host_.write(handle, bytes).moved, 1u);
        EXPECT_EQ(host_.close(handle), kNoError);
        EXPECT_FALSE(fs::is_symlink(path(name)));
        EXPECT_EQ(fs::file_size(path(name)), 1u);
        // A count of 1 proves that hard.com was detached from shared.txt. Truncating the file in
        // place would have kept the count at 2 and destroyed the shared content.
        EXPECT_EQ(fs::hard_link_count(path(name)), 1u);
    }
    EXPECT_EQ(fs::file_size(path("target.txt")), 14u);
    EXPECT_FALSE(fs::exists(path("missing.txt")));
    EXPECT_EQ(fs::file_size(path("shared.txt")), 6u);
}

TEST_F(PosixHostTest, AClosedStandardDescriptorIsTakenBeforeAnyFileCanBecomeIt) {
    // Stdin closed, as a script may start the program: the host made now occupies it, so the
    // file opened next gets a number of its own. (Stdin, because this test's own output must
    // keep its stdout and stderr.)
    putFile("in.raw", "picture");
    // The copy keeps the real stdin reachable so that it can be put back for the tests that run
    // later in this process.
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(close(STDIN_FILENO), 0);
    FileHandle handle = kNoFile;
    {
        const char* argv[1] = {"test"};
        PosixHost host(1, argv);
        // F_GETFD gives -1 for a descriptor that is not open, so any other value shows that the
        // host has filled the slot.
        EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1) << "stdin left closed";
        // EXPECT and not ASSERT from here on: a fatal failure would leave the test before stdin is
        // restored.
        EXPECT_EQ(host.openExisting(path("in.raw"), handle), kNoError);
        EXPECT_GT(handle, STDERR_FILENO);
        if (handle != kNoFile) {
            EXPECT_EQ(host.close(handle), kNoError);
        }
    }
    // Done after the inner block, when that host is already destroyed, so nothing it does at its
    // end can touch the restored stdin.
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
}

TEST_F(PosixHostTest, AFileThatNobodyMayWriteIsReadOnlyForEveryUserRootIncluded) {
    putFile("ro.raw", "picture");
    fs::permissions(path("ro.raw"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    FileHandle handle = kNoFile;
    // Root passes the system's own permission check on such a file, so under root this refusal has
    // to come from the host looking at the mode bits.
    EXPECT_EQ(host_.openExisting(path("ro.raw"), handle), kAccessDenied);
    EXPECT_EQ(handle, kNoFile);
    EXPECT_EQ(host_.create(path("ro.raw"), handle), kAccessDenied);
    EXPECT_EQ(fs::file_size(path("ro.raw")), 7u);

    // Writable by its group only is not read-only.
    fs::permissions(path("ro.raw"), fs::perms::owner_read | fs::perms::group_write);
    // Only root can show this. For the owner the system applies the owner bits alone, which allow
    // just reading here, so an ordinary user's open would fail whatever the host decides.
    if (geteuid() == 0) {
        ASSERT_EQ(host_.openExisting(path("ro.raw"), handle), kNoError);
        EXPECT_EQ(host_.close(handle), kNoError);
    }
}

TEST_F(PosixHostTest, SameFileFollowsLinksAndComparesIdentity) {
    putFile("sunset.com", "picture");
    // Same content as sunset.com, so that a comparison by content instead of identity would be
    // caught below.
    putFile("other.com", "picture");
    fs::create_symlink(path("sunset.com"), path("link.com"));
    EXPECT_TRUE(host_.sameFile(path("link.com"), path("sunset.com")));
    EXPECT_TRUE(host_.sameFile(path("./sunset.com"), dir_.path().string() + "//sunset.com"));
    EXPECT_FALSE(host_.sameFile(path("other.com"), path("sunset.com")));
    // Even equal names are not the same file when there is no file to identify.
    EXPECT_FALSE(host_.sameFile(path("missing.com"), path("missing.com")));
}

TEST_F(PosixHostTest, AFullDiskIsAShortWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    FileHandle handle = kNoFile;
    ASSERT_EQ(host_.openExisting("/dev/full", handle), kNoError);
    const std::uint8_t bytes[16] = {};
    // The device fails writes with ENOSPC. The host reports that as a short count without an
    // error, so a caller must compare the count with the size it asked for; the run-time layer
    // turns such a shortfall into error 101.
    const Transfer done = host_.write(handle, bytes);
    EXPECT_EQ(done.error, kNoError);
    EXPECT_LT(done.moved, sizeof bytes);
    EXPECT_EQ(host_.close(handle), kNoError);
}

TEST_F(PosixHostTest, ThePoolPromisesOnlyWhatItCanGive) {
    const std::int32_t largest = host_.largestFreeBlock();
    EXPECT_GE(largest, 3 * 64'000);
    std::uint8_t* block = host_.allocate(64'000);
    ASSERT_NE(block, nullptr);
    // The block costs exactly its own size: a pool that added bookkeeping or rounding to this
    // request would show a smaller rest.
    EXPECT_EQ(host_.largestFreeBlock(), largest - 64'000);
    host_.release(block, 64'000);
    EXPECT_EQ(host_.largestFreeBlock(), largest);
}

}  // namespace
}  // namespace lumacoil::dos
