// comshot as a user runs it: the real binary, its exit codes, messages and files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_programs.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/screen_image.hpp"
#include "read_png.hpp"
#include "tests/support/programs.hpp"
#include "tests/support/non_regular_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace lumacoil::pc {
namespace {

using lumacoil::testing::TempDir;
using lumacoil::testing::readBytes;
using lumacoil::testing::writeBytes;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

Outcome comshot(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = "cd " + quoted(dir / "") + " && " + quoted(COMSHOT_BINARY);
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " >" + quoted(dir / "stdout.txt") + " 2>" + quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = lumacoil::testing::readFile(dir / "stdout.txt");
    outcome.err = lumacoil::testing::readFile(dir / "stderr.txt");
    return outcome;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Comshot, WritesWhatTheViewerShowed) {
    const TempDir dir;
    writeBytes(dir / "PIC.COM", test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {"PIC.COM"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(contains(
        outcome.out, "PIC.COM: video modes 13h, 03h; 256 colours loaded; return code 3; " +
                         std::to_string(test::kWellBehavedViewerInstructions) + " instructions; "))
        << outcome.out;
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1);

    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "PIC.COM.png", image)) << "the default name adds .png";
    ASSERT_EQ(image.width, kScreenWidth);
    ASSERT_EQ(image.height, kScreenHeight);
    for (std::size_t i = 0; i < kScreenBytes; ++i) {
        const std::size_t colour = test::viewerPixel(i);
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(image.pixels[i * 3 + c], widenDacValue(test::viewerDacValue(colour * 3 + c)))
                << "pixel " << i;
    }
}

// --raw alone writes the raw screen and no PNG, as --show does; -o still asks for one.
TEST(Comshot, WritesTheRawScreenAloneUnlessAPngIsAskedFor) {
    const TempDir dir;
    writeBytes(dir / "PIC.COM", test::kWellBehavedViewer);
    Outcome outcome = comshot(dir, {"PIC.COM", "--raw", "pic.raw"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "PIC.COM.png"));
    outcome = comshot(dir, {"PIC.COM", "--raw", "both.raw", "-o", "both.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "both.png"));
    EXPECT_EQ(readBytes(dir / "both.raw"), readBytes(dir / "pic.raw"));

    const std::vector<std::uint8_t> raw = readBytes(dir / "pic.raw");
    ASSERT_EQ(raw.size(), kRawImageBytes);
    for (std::size_t i = 0; i < kDacBytes; ++i) ASSERT_EQ(raw[i], test::viewerDacValue(i)) << i;
    for (std::size_t i = 0; i < kScreenBytes; ++i)
        ASSERT_EQ(raw[kDacBytes + i], test::viewerPixel(i)) << i;
}

TEST(Comshot, AnswersHelpAndVersionOnStandardOutput) {
    const TempDir dir;
    const Outcome help = comshot(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "usage: comshot FILE.COM")) << help.out;
    EXPECT_EQ(help.err, "");
    for (const char* option : {"--version", "-V"}) {
        const Outcome version = comshot(dir, {option});
        EXPECT_EQ(version.exitCode, 0) << option;
        EXPECT_EQ(version.out, "comshot (Lumacoil) " LUMACOIL_VERSION "\n") << option;
        EXPECT_EQ(version.err, "") << option;
    }
}

TEST(Comshot, ScalesToTheNamedOutput) {
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {"--scale=2", "pic.com", "-o", "big.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "big.png", image));
    EXPECT_EQ(image.width, 2 * kScreenWidth);
    EXPECT_EQ(image.height, 2 * kScreenHeight);
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.png"));
}

// The monitor's view: a 4:3 picture of 5 x 6 blocks, every block one screen pixel.
TEST(Comshot, DrawsTheMonitorsAspect) {
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {"pic.com", "--aspect", "-o", "wide.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    test::RgbImage image;
    ASSERT_TRUE(test::readPng(dir / "wide.png", image));
    ASSERT_EQ(image.width, 1600U);
    ASSERT_EQ(image.height, 1200U);
    for (std::size_t y = 0; y < image.height; y += 7)
        for (std::size_t x = 0; x < image.width; x += 3) {
            const std::size_t colour = test::viewerPixel((y / 6) * kScreenWidth + x / 5);
            ASSERT_EQ(image.pixels[(y * image.width + x) * 3],
                      widenDacValue(test::viewerDacValue(colour * 3)))
                << "x " << x << " y " << y;
        }
}

struct Misuse {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }

class ComshotRefuses : public ::testing::TestWithParam<Misuse> {};

TEST_P(ComshotRefuses, WithItsExitCodeAndAReason) {
    const Misuse& misuse = GetParam();
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    // mov ah,9; int 21h
    writeBytes(dir / "print.com", {0xB4, 0x09, 0xCD, 0x21});
    // xor cx,cx; mov ax,00CDh; div cl
    writeBytes(dir / "divide.com", {0x31, 0xC9, 0xB8, 0xCD, 0x00, 0xF6, 0xF1});
    // mov eax,1; mov dr7,eax; int 20h: crashes the engine if it runs
    writeBytes(dir / "dr7.com", {0x66, 0xB8, 0x01, 0x00, 0x00, 0x00, 0x0F, 0x23, 0xF8, 0xCD, 0x20});
    writeBytes(dir / "empty.com", {});
    writeBytes(dir / "big.com", std::vector<std::uint8_t>(70'000, 0x90));
    std::filesystem::create_directory(dir / "folder.com");

    const Outcome outcome = comshot(dir, misuse.args);
    EXPECT_EQ(outcome.exitCode, misuse.exitCode) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, misuse.message)) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.com.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "print.com.png"));
    EXPECT_EQ(readBytes(dir / "pic.com"), test::kWellBehavedViewer);
}

INSTANTIATE_TEST_SUITE_P(
    Comshot, ComshotRefuses,
    ::testing::Values(
        Misuse{"NoArguments", {}, 1, "no FILE.COM given"},
        Misuse{"ScaleZero",
               {"pic.com", "--scale", "0"},
               1,
               "--scale takes a whole number from 1 to 16"},
        Misuse{"ScaleTooLarge", {"pic.com", "--scale=17"}, 1, "not '17'"},
        Misuse{"ScaleNotANumber", {"pic.com", "--scale", "2x"}, 1, "not '2x'"},
        Misuse{"ScaleMissing", {"pic.com", "--scale"}, 1, "--scale needs a number"},
        Misuse{"OutputMissing", {"pic.com", "-o"}, 1, "-o needs a file name"},
        Misuse{"UnknownOption", {"pic.com", "--quiet"}, 1, "unknown option --quiet"},
        Misuse{"TwoPrograms", {"pic.com", "print.com"}, 1, "only one FILE.COM"},
        Misuse{
            "OutputIsTheProgram", {"pic.com", "-o", "./pic.com"}, 1, "would overwrite the program"},
        Misuse{"NoSuchFile", {"none.com"}, 2, "cannot open none.com: No such file"},
        Misuse{"Directory", {"folder.com"}, 2, "cannot read folder.com: Is a directory"},
        Misuse{"NotAViewer", {"print.com"}, 3, "print.com: INT 21h function 09h at 1000:0102"},
        Misuse{"DivideError", {"divide.com"}, 3, "divide.com: CPU divide error at 1000:0105"},
        Misuse{"DebugRegister", {"dr7.com"}, 3, "debug register (MOV DRn) at 1000:0106"},
        Misuse{"EmptyFile", {"empty.com"}, 3, "at 1000:0100, where nothing was written: the file is empty"},
        Misuse{"FileTooLarge", {"big.com"}, 3, "big.com: the file is 70,000 bytes; a .COM program holds at most 65,280"},
        Misuse{"UnwritablePng",
               {"pic.com", "-o", "no/such/dir.png"},
               4,
               "cannot create no/such/dir.png"},
        Misuse{"UnwritableRaw",
               {"pic.com", "-o", "x.png", "--raw", "no/such.raw"},
               4,
               "cannot create no/such.raw"}),
    [](const ::testing::TestParamInfo<Misuse>& param) { return std::string(param.param.name); });

// Anything but a regular file is refused at once, in every mode, before a byte is read: a FIFO
// that nobody writes to would keep comshot waiting for ever, /dev/zero has no end, and /dev/null
// is no program. Each run has a time limit of its own, so that a comshot that waits fails the
// test instead of outliving it.
struct NotAFile {
    const char* name;
    const char* path;
    const char* cause;
};

void PrintTo(const NotAFile& input, std::ostream* out) { *out << input.name; }

class ComshotRefusesNotAFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(ComshotRefusesNotAFile, InEveryModeAtOnce) {
    const NotAFile& input = GetParam();
    const TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.com").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.com");
    const bool socketMade = lumacoil::testing::makeSocketFile(dir / "socket.com");
    if (std::string_view(input.path) == "socket.com" && !socketMade)
        GTEST_SKIP() << "the scratch directory's path is too long for a socket";
    const std::vector<std::string> fixtures{"folder.com", "pipe.com", "socket.com"};
    const std::string message = std::string("comshot: cannot read ") + input.path + ": " + input.cause + "\n";
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"--info"}, {"--check"}, {"--show"}, {"--raw", "out.raw", "-o", "out.png"}}) {
        std::string command = "cd " + quoted(dir / "") + " && timeout -k 5 30 " + quoted(COMSHOT_BINARY);
        for (const std::string& arg : mode) command += " " + quoted(arg);
        command += " " + quoted(input.path) + " >" + quoted(dir / "stdout.txt") + " 2>" + quoted(dir / "stderr.txt");
        const std::string shown = mode.empty() ? "plain" : mode.front();
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << shown;
        EXPECT_EQ(WEXITSTATUS(status), 2) << shown << " (124: it waited until the time limit)";
        EXPECT_EQ(lumacoil::testing::readFile(dir / "stderr.txt"), message) << shown;
        EXPECT_EQ(lumacoil::testing::readFile(dir / "stdout.txt"), "") << shown;
        std::filesystem::remove(dir / "stdout.txt");
        std::filesystem::remove(dir / "stderr.txt");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, fixtures) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Comshot, ComshotRefusesNotAFile,
    ::testing::Values(NotAFile{"FifoWithoutWriter", "pipe.com", "not a regular file (a FIFO)"},
                      NotAFile{"NullDevice", "/dev/null", "not a regular file (a character device)"},
                      NotAFile{"EndlessDevice", "/dev/zero", "not a regular file (a character device)"},
                      NotAFile{"Socket", "socket.com", "not a regular file (a socket)"},
                      NotAFile{"Directory", "folder.com", "Is a directory"}),
    [](const ::testing::TestParamInfo<NotAFile>& param) { return std::string(param.param.name); });

// The picture a .COM was made from is never the default output: HOLIDAY.COM.png, not
// HOLIDAY.png. And no output replaces a file without --force.
TEST(Comshot, NeverReplacesAFileWithoutForce) {
    const TempDir dir;
    writeBytes(dir / "holiday.COM", test::kWellBehavedViewer);
    const std::vector<std::uint8_t> original = {'o', 'r', 'i', 'g'};
    writeBytes(dir / "holiday.png", original);
    Outcome outcome = comshot(dir, {"holiday.COM"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(readBytes(dir / "holiday.png"), original);
    const auto shot = readBytes(dir / "holiday.COM.png");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"holiday.COM"},
          std::vector<std::string>{"holiday.COM", "-o", "holiday.png"},
          std::vector<std::string>{"holiday.COM", "-o", "new.png", "--raw", "holiday.png"}}) {
        outcome = comshot(dir, args);
        EXPECT_EQ(outcome.exitCode, 5) << args.back();
        EXPECT_TRUE(contains(outcome.err, "exists (use --force to replace it)")) << outcome.err;
        EXPECT_EQ(readBytes(dir / "holiday.png"), original);
        EXPECT_FALSE(std::filesystem::exists(dir / "new.png")) << "nothing written when one is refused";
    }
    outcome = comshot(dir, {"holiday.COM", "-o", "holiday.png", "--force"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(readBytes(dir / "holiday.png"), shot);
}

// Written under a temporary name first, the outputs still get the mode any file the user
// creates gets: 0666 less the umask, not the owner-only mode of the temporary file.
// The PNG and the raw file are one file when they name one, however spelled: refused, and
// the file that is there (with --force) stays as it was.
TEST(Comshot, RefusesAPngAndARawFileThatAreOneFileHoweverSpelled) {
    const TempDir dir;
    writeBytes(dir / "PIC.COM", test::kWellBehavedViewer);
    writeBytes(dir / "X.png", {'m', 'i', 'n', 'e'});
    const std::string roundabout = "../" + dir.path().filename().string() + "/X.png";
    for (const std::string& raw : {roundabout, "./" + roundabout}) {
        SCOPED_TRACE(raw);
        const Outcome outcome = comshot(dir, {"PIC.COM", "-o", "X.png", "--raw", raw, "--force"});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.err.rfind("comshot: the PNG and the raw file are one file\n", 0), 0u) << outcome.err;
        EXPECT_EQ(readBytes(dir / "X.png"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    }
}

// A program's name of 251 bytes gives its PNG the longest name a file can have, 255 bytes,
// though the temporary name beside it would be 8 bytes longer.
TEST(Comshot, WritesThePngOfAProgramWhoseNameIsAsLongAsCanBe) {
    const TempDir dir;
    const std::string program = std::string(247, 'P') + ".COM";
    writeBytes(dir / program, test::kWellBehavedViewer);
    const Outcome outcome = comshot(dir, {program});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    test::RgbImage image;
    EXPECT_TRUE(test::readPng(dir / (program + ".png"), image));
}

// A mistake and the usage after it are one write(2): a log shared with other programs keeps
// them together.
TEST(Comshot, SaysAMistakeAndItsUsageInOneWrite) {
    if (!lumacoil::testing::straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const TempDir dir;
    // LeakSanitizer cannot run under a tracer: the sanitizer build's comshot goes without it.
    const std::string command = "cd " + quoted(dir / "") +
                                " && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq "
                                "-e trace=write -o trace.txt " +
                                quoted(COMSHOT_BINARY) + " --bogus >/dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
    const std::string calls = lumacoil::testing::readFile(dir / "trace.txt");
    std::size_t writes = 0;
    for (std::size_t at = calls.find("write(2, "); at != std::string::npos; at = calls.find("write(2, ", at + 1))
        ++writes;
    EXPECT_EQ(writes, 1u) << calls;
}

TEST(Comshot, GivesItsFilesTheUsualMode) {
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const Outcome outcome = comshot(dir, {"pic.com", "--raw", "pic.raw", "-o", "pic.com.png"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const char* name : {"pic.com.png", "pic.raw"}) {
        struct stat status {};
        ASSERT_EQ(::stat((dir / name).c_str(), &status), 0) << name;
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~umask) << name;
    }
}

// Starts `strace OPTIONS comshot ARGS` in `dir`, the output of both thrown away, and returns
// strace's process id (negative if it could not start); strace ends as comshot ends, and by
// the same signal. Where `trace` is a descriptor, it is the child's descriptor 3, for the
// trace itself (-o /dev/fd/3).
pid_t startComshotUnderStrace(const TempDir& dir, const std::vector<std::string>& options,
                              const std::vector<std::string>& args, int trace = -1) {
    std::vector<std::string> words{"strace"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(COMSHOT_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet < 0 || ::chdir(dir.path().c_str()) != 0 || ::dup2(quiet, STDOUT_FILENO) < 0 ||
            ::dup2(quiet, STDERR_FILENO) < 0 || (trace >= 0 && ::dup2(trace, 3) < 0))
            ::_exit(121);
        ::execvp("strace", argv.data());
        ::_exit(122);
    }
    return pid;
}

// The process that called getppid and what it returned, from a line of strace -f: "PID
// getppid() = PARENT", or its "<... getppid resumed>) = PARENT" when another process's call
// came between.
struct ParentAsked {
    pid_t caller = 0;
    pid_t parent = 0;
};

// Reads strace's trace from `in` until the first getppid returns; nothing at the trace's end.
[[nodiscard]] std::optional<ParentAsked> readUntilParentAsked(int in) {
    std::string text;
    char buffer[4096];
    for (;;) {
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            const std::string line = text.substr(0, end);
            const std::size_t call = line.find("getppid");
            const std::size_t result = line.rfind("= ");
            if (call == std::string::npos || result == std::string::npos || result < call) continue;
            return ParentAsked{static_cast<pid_t>(std::stol(line)), static_cast<pid_t>(std::stol(line.substr(result + 2)))};
        }
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// comshot killed while its emulation runs (by a timeout, say) takes the emulation with it: the
// child does not run on alone, a CPU busy for the seconds of its own budget.
//
// The moment to kill comshot is when the emulation has asked for its parent, as strace shows:
// from then on only comshot's end can end it early, where before that it sees for itself that
// its caller is gone. The test adopts the processes orphaned below it, so the emulation's end
// comes to it with its cause: killed, and not ended by its budget or by a pipe with no reader.
TEST(Comshot, AKilledComshotTakesItsEmulationWithIt) {
    if (!lumacoil::testing::straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const TempDir dir;
    // 0100 mov ax,13h; 0103 int 10h; 0105 jmp 0100: each block a mode set, too slow to reach
    // the block budget, so the run would go on to its 8 s time budget.
    writeBytes(dir / "LOOP.COM", {0xB8, 0x13, 0x00, 0xCD, 0x10, 0xEB, 0xF9});
    int trace[2];
    ASSERT_EQ(::pipe2(trace, O_CLOEXEC), 0);
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t strace =
        startComshotUnderStrace(dir, {"-f", "-o", "/dev/fd/3", "-e", "trace=getppid"}, {"LOOP.COM"}, trace[1]);
    ::close(trace[1]);
    ASSERT_GE(strace, 0);
    const std::optional<ParentAsked> asked = readUntilParentAsked(trace[0]);
    if (asked) ::kill(asked->parent, SIGKILL);
    int status = 0;
    ::waitpid(strace, &status, 0);
    std::vector<std::pair<pid_t, int>> orphans;
    for (pid_t orphan = 0; (orphan = ::waitpid(-1, &status, 0)) > 0;) orphans.emplace_back(orphan, status);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ::close(trace[0]);

    ASSERT_TRUE(asked) << "comshot ended and no emulation asked for its parent";
    ASSERT_EQ(orphans.size(), 1U) << "comshot left " << orphans.size() << " processes, not its emulation alone";
    EXPECT_EQ(orphans[0].first, asked->caller);
    EXPECT_TRUE(WIFSIGNALED(orphans[0].second) && WTERMSIG(orphans[0].second) == SIGKILL)
        << "the emulation ran on after comshot was killed, and ended with status " << orphans[0].second;
}

// The wait for the emulation's answer fails (strace makes comshot's poll fail): what came so
// far is no answer, so the run is the emulator's failure, said as such, and no picture is made.
TEST(Comshot, AWaitForTheEmulationThatFailsIsTheEmulatorsFailure) {
    if (!lumacoil::testing::straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    // The leak checker of a sanitizer build cannot run under ptrace.
    const std::string command = "cd " + quoted(dir / "") +
                                " && ASAN_OPTIONS=detect_leaks=0 timeout 60 strace -f -o /dev/null -e trace=poll"
                                " -e inject=poll:error=EIO " +
                                quoted(COMSHOT_BINARY) + " pic.com >/dev/null 2>" +
                                quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const std::string err = lumacoil::testing::readFile(dir / "stderr.txt");
    EXPECT_TRUE(contains(err, "the emulator failed")) << err;
    EXPECT_TRUE(contains(err, "cannot wait for its answer: poll: Input/output error")) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.com.png"));
}

// The engine refuses a register call (a preloaded library makes it fail): the run stops as
// the engine's failure, never goes on with a made-up register, nor blames the program.
struct EngineFault {
    const char* name;
    const char* variable;  // LUMACOIL_FAIL_REG_READ or LUMACOIL_FAIL_REG_WRITE
    int reg;
    const char* diagnosis;
};

void PrintTo(const EngineFault& fault, std::ostream* out) { *out << fault.name; }

class ComshotEngineFault : public ::testing::TestWithParam<EngineFault> {};

TEST_P(ComshotEngineFault, IsAnEngineErrorNamedAsSuch) {
    const EngineFault& fault = GetParam();
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    // The address sanitizer's runtime would refuse to start after a preloaded library.
    const std::string command = "cd " + quoted(dir / "") + " && ASAN_OPTIONS=verify_asan_link_order=0 " +
                                fault.variable + "=" + std::to_string(fault.reg) +
                                " LD_PRELOAD=" + quoted(UNICORN_FAULTS) + " " + quoted(COMSHOT_BINARY) +
                                " pic.com >/dev/null 2>" + quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const std::string err = lumacoil::testing::readFile(dir / "stderr.txt");
    EXPECT_EQ(err, std::string("comshot: pic.com: ") + fault.diagnosis + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.com.png"));
}

const EngineFault kEngineFaults[] = {
    // The stack DOS sets up: without it SP would start at 0, which a viewer never notices.
    {"StackPointerNotSet", "LUMACOIL_FAIL_REG_WRITE", UC_X86_REG_SP,
     "Unicorn write register: Invalid argument (UC_ERR_ARG)"},
    // AX read at each INT: a 0 would be mode 00h, refused as the program's own fault.
    {"AxUnread", "LUMACOIL_FAIL_REG_READ", UC_X86_REG_AX,
     "Unicorn read register: Invalid argument (UC_ERR_ARG)"},
};

INSTANTIATE_TEST_SUITE_P(
    Comshot, ComshotEngineFault, ::testing::ValuesIn(kEngineFaults),
    [](const ::testing::TestParamInfo<EngineFault>& param) { return std::string(param.param.name); });

// Interrupted while it writes, comshot removes its temporary files and ends by the signal.
// strace delivers the signal as comshot syncs the first of its two outputs: the moment both
// temporary files exist and neither has its name yet.
TEST(Comshot, AnInterruptedWriteLeavesNothingBehind) {
    if (!lumacoil::testing::straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    for (const auto& [name, number] : {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM},
                                       std::pair{"HUP", SIGHUP}, std::pair{"QUIT", SIGQUIT}}) {
        SCOPED_TRACE(name);
        // No core file of SIGQUIT's in the directory.
        const std::string command = "cd " + quoted(dir / "") +
                                    " && ulimit -c 0 && strace -o /dev/null -e trace=fsync -e inject=fsync:signal=" +
                                    name + " " + quoted(COMSHOT_BINARY) +
                                    " pic.com -o pic.png --raw pic.raw >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // strace ends as comshot did; the shell says so as 128 + the signal.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == number) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + number))
            << "status " << status;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"pic.com"});
    }
}

// A file size limit is a disk that fills up: the write fails, the message names the file the
// user asked for and why, and neither it nor its temporary file is left.
TEST(Comshot, AFileSizeLimitIsAFailedWriteOfTheNamedFile) {
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const std::string command = "cd " + quoted(dir / "") + " && ulimit -f 4 && " + quoted(COMSHOT_BINARY) +
                                " pic.com --scale 4 >/dev/null 2>" + quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const std::string err = lumacoil::testing::readFile(dir / "stderr.txt");
    EXPECT_EQ(err.rfind("comshot: pic.com.png: ", 0), 0u) << err;
    EXPECT_TRUE(contains(err, "File too large")) << err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"pic.com", "stderr.txt"}));
}

// Every output appears whole or not at all: a failed --raw leaves no PNG and no temporary file.
TEST(Comshot, AFailedWriteLeavesNothingBehind) {
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    std::filesystem::create_directory(dir / "raw.d");
    const Outcome outcome = comshot(dir, {"pic.com", "-o", "pic.png", "--raw", "raw.d/no/such.raw"});
    EXPECT_EQ(outcome.exitCode, 4);
    EXPECT_TRUE(contains(outcome.err, "cannot create raw.d/no/such.raw")) << outcome.err;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"pic.com", "raw.d", "stderr.txt", "stdout.txt"}));
}

// The report line is a write like any other: a full disk is a failure with its own message.
TEST(Comshot, AReportThatCannotBeWrittenFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const TempDir dir;
    writeBytes(dir / "pic.com", test::kWellBehavedViewer);
    const std::string command = "cd " + quoted(dir / "") + " && " + quoted(COMSHOT_BINARY) +
                                " pic.com >/dev/full 2>" + quoted(dir / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(lumacoil::testing::readFile(dir / "stderr.txt"),
              "comshot: cannot write the report to standard output: No space left on device\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pic.com.png"));
}

// A viewer that shows its picture and then goes wrong still gets its picture written: it is the
// best clue to what happened. The exit code says it misbehaved.
TEST(Comshot, KeepsThePictureOfAViewerThatFailsLater) {
    const TempDir dir;
    std::vector<std::uint8_t> program = test::kWellBehavedViewer;
    program[0x2F] = 0xB4;  // 012F mov ah,09h: print string instead of ending
    program[0x30] = 0x09;
    writeBytes(dir / "late.com", program);
    const Outcome outcome = comshot(dir, {"late.com"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_TRUE(contains(outcome.err, "INT 21h function 09h")) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "late.com.png"));
}

}  // namespace
}  // namespace lumacoil::pc
