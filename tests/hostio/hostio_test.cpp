// The host files of the project's own tools, each promise as a table: what an input may be,
// what an output may replace and when, and what an interruption leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hostio/file_kind.hpp"
#include "hostio/host_error.hpp"
#include "hostio/input_file.hpp"
#include "hostio/pending_output.hpp"
#include "hostio/same_file.hpp"
#include "hostio/cleanup/interruptions.hpp"
#include "hostio/cleanup/prepared_name.hpp"
#include "tests/support/non_regular_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace lumacoil::hostio {
namespace {

namespace fs = std::filesystem;

// The test's own folder (the shared TempDir), its paths as the strings that hostio takes.
class Scratch {
public:
    std::string operator/(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& path() const { return dir_.path(); }
    std::vector<std::string> names() const { return dir_.names(); }

private:
    lumacoil::testing::TempDir dir_;
};

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a case puts under a name before (or while) hostio works on it.
enum class Thing { Nothing, RegularFile, Directory, Fifo, Device, Socket, DanglingLink, LinkToFile };

constexpr const char* kOldContent = "old";
constexpr const char* kNewContent = "the new bytes";

// Makes `thing` at `path`; false when this machine does not let the test make it (a device
// needs the right to make one). A link points to "pointee" beside it, which only LinkToFile
// creates.
bool make(Thing thing, const std::string& path) {
    const std::string pointee = (fs::path(path).parent_path() / "pointee").string();
    switch (thing) {
        case Thing::Nothing: return true;
        case Thing::RegularFile: writeText(path, kOldContent); return true;
        case Thing::Directory: return ::mkdir(path.c_str(), 0755) == 0;
        case Thing::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
        // The null device's own numbers: a device as harmless as the one it copies.
        case Thing::Device: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        case Thing::Socket: return testing::makeSocketFile(path);
        case Thing::DanglingLink: return ::symlink("pointee", path.c_str()) == 0;
        case Thing::LinkToFile: writeText(pointee, kOldContent); return ::symlink("pointee", path.c_str()) == 0;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// An input is a regular file or a refusal, at once.

struct InputCase {
    const char* name;
    Thing thing;
    const char* path;  // where it is: a name in the scratch directory, or an absolute path
    Failure failure;
    FileKind kind;  // of a refused input
    int number;     // errno of a failed opening
    const char* reason;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class HostioInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(HostioInput, IsARegularFileOrARefusalAtOnce) {
    const InputCase& c = GetParam();
    const Scratch scratch;
    const std::string path = c.path[0] == '/' ? std::string(c.path) : scratch / c.path;
    if (!make(c.thing, path)) GTEST_SKIP() << "this machine does not let the test make " << c.name;
    if (c.thing == Thing::RegularFile) writeText(path, kNewContent);
    if (c.thing == Thing::LinkToFile) writeText(scratch / "pointee", kNewContent);

    InputFile file;
    // A FIFO nobody writes to would block a plain opening here; the test's time limit fails it.
    const HostError error = openInput(path, file);
    EXPECT_EQ(error.failure, c.failure);
    if (c.failure != Failure::None) {
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(error.step, Step::Open);
        if (c.failure == Failure::NotARegularFile) { EXPECT_EQ(error.kind, c.kind); }
        if (c.failure == Failure::System) { EXPECT_EQ(error.number, c.number); }
        EXPECT_EQ(reasonOf(error), c.reason);
        return;
    }
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), std::string(kNewContent).size());
    // The reads that follow block as reads of a file do: the opening's O_NONBLOCK is gone.
    EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
    std::vector<std::uint8_t> into(64);
    std::size_t got = 0;
    ASSERT_FALSE(file.read(into, got).failed());
    EXPECT_EQ(std::string(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(got)), kNewContent);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostioInput,
    ::testing::Values(
        InputCase{"RegularFile", Thing::RegularFile, "in", Failure::None, FileKind::Regular, 0, ""},
        InputCase{"LinkToAFile", Thing::LinkToFile, "in", Failure::None, FileKind::Regular, 0, ""},
        InputCase{"Directory", Thing::Directory, "in", Failure::NotARegularFile, FileKind::Directory, 0,
                  "Is a directory"},
        InputCase{"FifoWithoutWriter", Thing::Fifo, "in", Failure::NotARegularFile, FileKind::Fifo, 0,
                  "not a regular file (a FIFO)"},
        InputCase{"Device", Thing::Nothing, "/dev/null", Failure::NotARegularFile, FileKind::CharacterDevice, 0,
                  "not a regular file (a character device)"},
        InputCase{"Socket", Thing::Socket, "in", Failure::NotARegularFile, FileKind::Socket, 0,
                  "not a regular file (a socket)"},
        InputCase{"Missing", Thing::Nothing, "in", Failure::System, FileKind::Missing, ENOENT,
                  "No such file or directory"},
        InputCase{"DanglingLink", Thing::DanglingLink, "in", Failure::System, FileKind::Missing, ENOENT,
                  "No such file or directory"}),
    [](const ::testing::TestParamInfo<InputCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------------------------
// An output appears whole, replaces only what it may, and leaves no temporary file.

enum class Moment { Never, AtBegin, AtCommit };

struct OutputCase {
    const char* name;
    Thing before;     // under the output's name before begin()
    Thing meanwhile;  // put there between begin() and commit()
    Replacing replacing;
    const char* target;  // in the scratch directory
    Moment fails;
    Failure failure;
    FileKind kind;  // of a refused target
    int number;     // errno of a failed step
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class HostioOutput : public ::testing::TestWithParam<OutputCase> {};

// What is under the name afterwards: the new file when the write succeeded; otherwise exactly
// what was there, and a link's pointee never created or touched.
void expectTargetAfter(const OutputCase& c, const Scratch& scratch, bool written) {
    const std::string target = scratch / c.target;
    const Thing there = c.meanwhile != Thing::Nothing ? c.meanwhile : c.before;
    if (written) {
        EXPECT_EQ(kindOfName(target), FileKind::Regular);
        EXPECT_EQ(contentOf(target), kNewContent);
        const mode_t umask = ::umask(0);
        ::umask(umask);
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~umask);
    } else {
        switch (there) {
            case Thing::Nothing: EXPECT_EQ(kindOfName(target), FileKind::Missing); break;
            case Thing::RegularFile: EXPECT_EQ(contentOf(target), kOldContent); break;
            case Thing::Directory: EXPECT_EQ(kindOfName(target), FileKind::Directory); break;
            case Thing::Fifo: EXPECT_EQ(kindOfName(target), FileKind::Fifo); break;
            case Thing::Device: EXPECT_EQ(kindOfName(target), FileKind::CharacterDevice); break;
            case Thing::Socket: EXPECT_EQ(kindOfName(target), FileKind::Socket); break;
            case Thing::DanglingLink:
            case Thing::LinkToFile: EXPECT_EQ(kindOfName(target), FileKind::SymbolicLink); break;
        }
    }
    if (there == Thing::DanglingLink) { EXPECT_EQ(kindOfName(scratch / "pointee"), FileKind::Missing); }
    if (there == Thing::LinkToFile) { EXPECT_EQ(contentOf(scratch / "pointee"), kOldContent); }
}

TEST_P(HostioOutput, AppearsWholeOrLeavesWhatWasThere) {
    const OutputCase& c = GetParam();
    const Scratch scratch;
    const std::string target = scratch / c.target;
    if (!make(c.before, target)) GTEST_SKIP() << "this machine does not let the test make " << c.name;
    bool written = false;
    {
        PendingOutput output(target, c.replacing);
        HostError error = output.begin();
        if (!error.failed()) {
            ASSERT_NE(c.fails, Moment::AtBegin) << "begin() let it through";
            // Beside the output, so that the rename stays within one file system.
            EXPECT_EQ(fs::path(output.temporaryPath()).parent_path(), fs::path(target).parent_path());
            EXPECT_EQ(kindOfName(output.temporaryPath()), FileKind::Regular);
            ASSERT_FALSE(output.write(bytesOf(kNewContent)).failed());
            if (!make(c.meanwhile, target)) GTEST_SKIP() << "this machine does not let the test make " << c.name;
            error = output.commit();
            EXPECT_EQ(error.failed(), c.fails == Moment::AtCommit) << reasonOf(error);
        } else {
            EXPECT_EQ(c.fails, Moment::AtBegin) << reasonOf(error);
        }
        written = !error.failed();
        EXPECT_EQ(error.failure, c.failure) << reasonOf(error);
        if (c.failure == Failure::NotARegularFile) { EXPECT_EQ(error.kind, c.kind); }
        if (c.failure == Failure::System) { EXPECT_EQ(error.number, c.number) << reasonOf(error); }
    }
    expectTargetAfter(c, scratch, written);
    // No temporary file is left, whatever happened.
    for (const std::string& name : scratch.names()) EXPECT_NE(name.front(), '.') << name;
}

constexpr Replacing kNever = Replacing::Never;
constexpr Replacing kForce = Replacing::RegularFiles;

INSTANTIATE_TEST_SUITE_P(
    Outputs, HostioOutput,
    ::testing::Values(
        OutputCase{"OntoNothing", Thing::Nothing, Thing::Nothing, kNever, "out", Moment::Never, Failure::None,
                   FileKind::Missing, 0},
        OutputCase{"OntoNothingWithForce", Thing::Nothing, Thing::Nothing, kForce, "out", Moment::Never,
                   Failure::None, FileKind::Missing, 0},
        OutputCase{"OntoAFile", Thing::RegularFile, Thing::Nothing, kNever, "out", Moment::AtBegin, Failure::Exists,
                   FileKind::Missing, 0},
        OutputCase{"OntoAFileWithForce", Thing::RegularFile, Thing::Nothing, kForce, "out", Moment::Never,
                   Failure::None, FileKind::Missing, 0},
        // The no-replace rename itself, not the check before: a file that appears meanwhile stays.
        OutputCase{"OntoAFileThatAppearsMeanwhile", Thing::Nothing, Thing::RegularFile, kNever, "out",
                   Moment::AtCommit, Failure::Exists, FileKind::Missing, 0},
        OutputCase{"OntoAFileThatAppearsMeanwhileWithForce", Thing::Nothing, Thing::RegularFile, kForce, "out",
                   Moment::Never, Failure::None, FileKind::Missing, 0},
        OutputCase{"OntoADevice", Thing::Device, Thing::Nothing, kNever, "out", Moment::AtBegin, Failure::Exists,
                   FileKind::Missing, 0},
        OutputCase{"OntoADeviceWithForce", Thing::Device, Thing::Nothing, kForce, "out", Moment::AtBegin,
                   Failure::NotARegularFile, FileKind::CharacterDevice, 0},
        OutputCase{"OntoAFifoWithForce", Thing::Fifo, Thing::Nothing, kForce, "out", Moment::AtBegin,
                   Failure::NotARegularFile, FileKind::Fifo, 0},
        OutputCase{"OntoAFifoThatAppearsMeanwhileWithForce", Thing::Nothing, Thing::Fifo, kForce, "out",
                   Moment::AtCommit, Failure::NotARegularFile, FileKind::Fifo, 0},
        OutputCase{"OntoASocketWithForce", Thing::Socket, Thing::Nothing, kForce, "out", Moment::AtBegin,
                   Failure::NotARegularFile, FileKind::Socket, 0},
        // A link is a name taken; replaced, it is the link that goes, never its target.
        OutputCase{"OntoADanglingLink", Thing::DanglingLink, Thing::Nothing, kNever, "out", Moment::AtBegin,
                   Failure::Exists, FileKind::Missing, 0},
        OutputCase{"OntoADanglingLinkThatAppearsMeanwhile", Thing::Nothing, Thing::DanglingLink, kNever, "out",
                   Moment::AtCommit, Failure::Exists, FileKind::Missing, 0},
        OutputCase{"OntoADanglingLinkWithForce", Thing::DanglingLink, Thing::Nothing, kForce, "out", Moment::Never,
                   Failure::None, FileKind::Missing, 0},
        OutputCase{"OntoALinkToAFileWithForce", Thing::LinkToFile, Thing::Nothing, kForce, "out", Moment::Never,
                   Failure::None, FileKind::Missing, 0},
        OutputCase{"OntoADirectoryWithForce", Thing::Directory, Thing::Nothing, kForce, "out", Moment::AtCommit,
                   Failure::System, FileKind::Missing, EISDIR},
        OutputCase{"IntoAMissingDirectory", Thing::Nothing, Thing::Nothing, kNever, "no/such/out", Moment::AtBegin,
                   Failure::System, FileKind::Missing, ENOENT}),
    [](const ::testing::TestParamInfo<OutputCase>& row) { return std::string(row.param.name); });

// The whole table again on a file system that does not know the no-replace rename: strace
// makes every renameat2 fail as NFS or an SMB share answers it (EINVAL), and the hard link
// must keep every promise in its place.
TEST(HostioOutputWithoutNoReplaceRename, KeepsEveryPromiseThroughTheHardLink) {
    if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
    const Scratch scratch;
    const std::string log = scratch / "strace.log";
    // LeakSanitizer cannot work under strace; a sanitizer build checks leaks in the other runs.
    const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "strace -o '" + log + "' -e trace=renameat2,link -e inject=renameat2:error=EINVAL "
                                "/proc/" + std::to_string(::getpid()) + "/exe --gtest_filter='Outputs/HostioOutput.*' "
                                "> '" + (scratch / "tests.out") + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << contentOf(scratch / "tests.out");
    const std::string calls = contentOf(log);
    EXPECT_NE(calls.find("RENAME_NOREPLACE) = -1 EINVAL (Invalid argument) (INJECTED)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("link("), std::string::npos) << calls;
    EXPECT_NE(calls.find("= -1 EEXIST"), std::string::npos) << "no link met a name that was taken:\n" << calls;
}

// The file gets the mode that creating it under its name would give, under any umask.
TEST(HostioOutputMode, IsThatOfANewFileUnderTheUmask) {
    const Scratch scratch;
    const mode_t saved = ::umask(0);
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        ::umask(umask);
        const std::string target = scratch / ("mode" + std::to_string(umask));
        ASSERT_FALSE(writeWholeFile(target, bytesOf(kNewContent), Replacing::Never).failed());
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~umask) << "umask " << umask;
    }
    ::umask(saved);
}

// A batch writes many files one after another: each gives its place in the list of prepared
// names back, whether it was written or refused.
TEST(HostioPreparedNames, AreGivenBackByEveryOutput) {
    const Scratch scratch;
    for (int n = 0; n < 4 * PreparedName::kSlots; ++n) {
        const std::string target = scratch / ("out" + std::to_string(n));
        ASSERT_FALSE(writeWholeFile(target, bytesOf(kNewContent), Replacing::Never).failed()) << n;
        ASSERT_EQ(writeWholeFile(target, bytesOf(kNewContent), Replacing::Never).failure, Failure::Exists) << n;
        PendingOutput discarded(scratch / "discarded", Replacing::Never);
        ASSERT_FALSE(discarded.begin().failed()) << n;
    }
    std::vector<PreparedName> held(PreparedName::kSlots);
    for (PreparedName& name : held) ASSERT_EQ(PreparedName::publish(scratch / "held", name), 0);
    PreparedName oneTooMany;
    EXPECT_EQ(PreparedName::publish(scratch / "held", oneTooMany), EMFILE);
}

// ---------------------------------------------------------------------------------------------
// Two output names are one file when they resolve to one, however spelled, existing or not.

TEST(HostioSameFile, IsWhatTheNamesResolveToNotHowTheyAreSpelled) {
    const Scratch scratch;
    fs::create_directory(scratch.path() / "d");
    fs::create_directory(scratch.path() / "e");
    fs::create_directory_symlink("d", scratch.path() / "link-to-d");
    writeText(scratch / "d/existing", "x");
    fs::create_hard_link(scratch.path() / "d/existing", scratch.path() / "e/hard-link");
    const std::string d = scratch / "d";
    struct Case {
        std::string first;
        std::string second;
        bool oneFile;
    };
    const std::vector<Case> cases{
        {d + "/X.COM", d + "/X.COM", true},
        {d + "/X.COM", d + "/./X.COM", true},
        {d + "/X.COM", scratch / "e/../d/X.COM", true},
        {d + "/X.COM", scratch / "link-to-d/X.COM", true},      // the folder by a link
        {d + "/existing", scratch / "e/hard-link", true},       // one file, two names
        {d + "/X.COM", d + "/Y.COM", false},
        {d + "/X.COM", scratch / "e/X.COM", false},             // one name, two folders
        // No folder to ask: alike once "." and ".." are taken out, or not one file.
        {scratch / "missing/X.COM", scratch / "missing/./X.COM", true},
        {scratch / "missing/X.COM", scratch / "missing/Y.COM", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOneFile(c.first, c.second), c.oneFile) << c.first << " and " << c.second;
        EXPECT_EQ(nameOneFile(c.second, c.first), c.oneFile) << c.second << " and " << c.first;
    }
}

// ---------------------------------------------------------------------------------------------
// An interruption removes the temporary file, and the process ends by its signal.

struct InterruptionCase {
    const char* name;
    std::vector<int> sent;  // in this order
    bool hangupIgnored;     // as nohup leaves it
    int endsBy;
};

void PrintTo(const InterruptionCase& c, std::ostream* out) { *out << c.name; }

class HostioInterruption : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(HostioInterruption, RemovesTheTemporaryFileAndEndsByItsSignal) {
    const InterruptionCase& c = GetParam();
    const Scratch scratch;
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process that writes an output and waits, in the middle of it, for the test to
        // interrupt it. No core file of SIGQUIT's is left anywhere.
        ::close(ready[0]);
        ::close(hold[1]);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (c.hangupIgnored) ::signal(SIGHUP, SIG_IGN);
        removePreparedNamesOnInterruption();
        PendingOutput output(scratch / "out", Replacing::Never);
        if (output.begin().failed() || output.write(bytesOf(kNewContent)).failed()) ::_exit(120);
        const std::string name = output.temporaryPath() + "\n";
        if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(121);
        char never;
        while (::read(hold[0], &never, 1) < 0 && errno == EINTR) {
        }
        ::_exit(122);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    // The event: the child has published its temporary file and says which it is.
    std::string temporary;
    char c0;
    while (::read(ready[0], &c0, 1) == 1 && c0 != '\n') temporary += c0;
    ::close(ready[0]);
    const bool made = !temporary.empty() && kindOfName(temporary) == FileKind::Regular;
    for (const int signal : c.sent) ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(hold[1]);
    ASSERT_TRUE(made) << "the child made no temporary file (status " << status << ")";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endsBy) << "status " << status;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HostioInterruption,
    ::testing::Values(InterruptionCase{"Interrupt", {SIGINT}, false, SIGINT},
                      InterruptionCase{"Quit", {SIGQUIT}, false, SIGQUIT},
                      InterruptionCase{"Terminate", {SIGTERM}, false, SIGTERM},
                      InterruptionCase{"Hangup", {SIGHUP}, false, SIGHUP},
                      // Ignored, the hang-up is lost; the SIGTERM after it still cleans up.
                      InterruptionCase{"IgnoredHangup", {SIGHUP, SIGTERM}, true, SIGTERM}),
    [](const ::testing::TestParamInfo<InterruptionCase>& row) { return std::string(row.param.name); });

// The window between making a temporary file and publishing its name, with another thread
// alive (as libvips' workers are while imgcom writes): a signal sent to the process meanwhile
// ends it only once the window has closed, and then the file is removed. The child waits, in
// the window, until the signal has been taken and waits for the window: a thread that could
// end the process in the window would end it there, and leave the file behind.

TEST(HostioInterruptionWindow, NoThreadEndsTheProcessBetweenMakingAFileAndPublishingIt) {
    const Scratch scratch;
    int made[2];
    int sent[2];
    ASSERT_EQ(::pipe(made), 0);
    ASSERT_EQ(::pipe(sent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(made[0]);
        ::close(sent[1]);
        removePreparedNamesOnInterruption();
        std::thread([] {
            for (;;) ::pause();
        }).detach();
        const std::string name = scratch / ".out.window";
        PreparedName prepared;
        {
            const InterruptionsHeld window;
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::write(made[1], "m", 1) != 1) ::_exit(120);
            char go;
            if (::read(sent[0], &go, 1) != 1) ::_exit(121);
            while (!anInterruptionWaits()) ::sched_yield();
            if (PreparedName::publish(name, prepared) != 0) ::_exit(122);
            ::close(fd);
        }
        ::pause();  // the process ends by the signal as the window closes
        ::_exit(123);
    }
    ::close(made[1]);
    ::close(sent[0]);
    char m = 0;
    const bool windowOpen = ::read(made[0], &m, 1) == 1;
    ::kill(child, SIGTERM);
    EXPECT_EQ(::write(sent[1], "s", 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(made[0]);
    ::close(sent[1]);
    ASSERT_TRUE(windowOpen) << "the child made no file (status " << status << ")";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumacoil::hostio
