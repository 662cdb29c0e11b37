// The real imgcom's command line at its edges: outputs named twice in other spellings, names
// as long as the file system takes, options given values they do not take, a standard output
// with no reader, and messages that a shared log keeps whole. The picture is samples/poster.bmp
// with few colours, which imgcom converts in a fraction of a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/programs.hpp"

namespace lumacoil::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPicture = "poster.bmp";
const std::string kNoLeakCheck = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";
const std::string kTryHelp = "Try 'imgcom --help' for more information.\n";

class ImgcomCommand : public ::testing::Test {
protected:
    ImgcomCommand() { writeBytes(dir_ / kPicture, sampleBytes(kPicture)); }
    ProgramOutcome imgcom(const std::string& arguments) const {
        return dir_.run("imgcom", "--colours 8 -q " + arguments);
    }
    // The scratch folder as a path from inside it: "../<its name>/".
    std::string roundabout() const { return "../" + dir_.path().filename().string() + "/"; }

    ScratchDirectory dir_;
};

// Two outputs are one file when they name one, however spelled: the command is refused before
// the picture is read, and no file is written.
TEST_F(ImgcomCommand, RefusesTwoOutputsThatAreOneFileHoweverSpelled) {
    struct Case {
        std::string arguments;
        std::string message;
        int exitCode;
    };
    const std::vector<Case> cases{
        {"-o X.COM --preview " + roundabout() + "X.COM " + kPicture,
         "imgcom: -o and --preview name one file: " + roundabout() + "X.COM\n" + kTryHelp, 2},
        {"-o Y.COM --bmp ./" + roundabout() + "Y.COM " + kPicture,
         "imgcom: -o and --bmp name one file: ./" + roundabout() + "Y.COM\n" + kTryHelp, 2},
        // The program's own name, POSTER.COM, given to --raw in another spelling.
        {"--raw ./" + roundabout() + "POSTER.COM " + kPicture,
         "imgcom: " + kPicture + ": cannot write: the program and --raw name one file: ./" + roundabout() +
             "POSTER.COM\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramOutcome outcome = imgcom(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.console, c.message);
        EXPECT_EQ(dir_.names(), std::vector<std::string>{kPicture});
    }
}

// Names of 248 to 255 bytes are legal, though the temporary name beside them would be 8 bytes
// longer: each output is written under the name given.
TEST_F(ImgcomCommand, WritesOutputsWithTheLongestNamesTheFileSystemTakes) {
    const std::string longest(251, 'L');
    const std::string picture = longest + ".bmp";  // 255 bytes, as its program with --keep-name
    fs::copy_file(dir_ / kPicture, dir_ / picture);
    const std::string raw(250, 'R');
    struct Case {
        std::string arguments;
        std::string written;
    };
    for (const Case& c : {Case{"-o " + std::string(248, 'A') + ".COM " + kPicture, std::string(248, 'A') + ".COM"},
                          Case{"--keep-name " + picture, longest + ".COM"},
                          Case{"-o P.COM --raw " + raw + " " + kPicture, raw}}) {
        SCOPED_TRACE(c.written.size());
        const ProgramOutcome outcome = imgcom(c.arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
        EXPECT_TRUE(fs::is_regular_file(dir_ / c.written));
        fs::remove(dir_ / c.written);
        fs::remove(dir_ / "P.COM");
        EXPECT_EQ(dir_.names(), (std::vector<std::string>{picture, kPicture}));
    }
}

// A switch given a value is named as written, not by getopt's code for it.
TEST_F(ImgcomCommand, SaysThatASwitchTakesNoValue) {
    for (const std::string option : {"--force", "--keep-name", "--explain", "--quiet"}) {
        const ProgramOutcome outcome = imgcom(option + "=yes " + kPicture);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.console, "imgcom: option '" + option + "' takes no value\n" + kTryHelp);
    }
    EXPECT_EQ(dir_.names(), std::vector<std::string>{kPicture});
}

// Standard output's reader gone before the first report line: every picture is still
// converted, and imgcom ends with exit 1 and one message.
TEST_F(ImgcomCommand, ConvertsTheWholeBatchWhenStandardOutputHasNoReader) {
    fs::copy_file(dir_ / kPicture, dir_ / "second.bmp");
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    ::close(report[0]);
    const fs::path errors = dir_.beside("errors");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGPIPE as a shell leaves it: its default, which ends a program that does not see to it.
        ::signal(SIGPIPE, SIG_DFL);
        const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error < 0 || ::dup2(report[1], STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0 ||
            ::chdir(dir_.path().c_str()) != 0)
            ::_exit(120);
        ::execl(LUMACOIL_BIN_DIR "/imgcom", "imgcom", "--colours", "8", kPicture.c_str(), "second.bmp",
                static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(report[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(errors), "imgcom: standard output: cannot write: Broken pipe\n");
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"POSTER.COM", "SECOND.COM", kPicture, "second.bmp"}));
}

// Each message, the usage mistake's two lines included, is one write(2): parallel runs that
// share a log never garble one another's lines.
TEST_F(ImgcomCommand, WritesEachMessageInOneCall) {
    if (!straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const fs::path trace = dir_.beside("trace");
    for (const std::string& arguments : {"--bogus " + kPicture, "missing.png " + kPicture + " absent.png"}) {
        SCOPED_TRACE(arguments);
        // LeakSanitizer cannot run under a tracer: the sanitizer build's imgcom goes without it.
        const std::string command = "cd '" + dir_.path().string() + "' && " + kNoLeakCheck + " strace -f -qq -e trace=write -o '" +
                                    trace.string() + "' '" LUMACOIL_BIN_DIR "/imgcom' -q --colours 8 --force " +
                                    arguments + " > /dev/null 2>&1";
        static_cast<void>(std::system(command.c_str()));
        std::vector<std::string> writes;
        const std::string calls = readFile(trace);
        for (std::size_t at = calls.find("write(2, "); at != std::string::npos; at = calls.find("write(2, ", at + 1))
            writes.push_back(calls.substr(at, calls.find('\n', at) - at));
        const std::size_t messages = arguments.starts_with("--bogus") ? 1 : 2;
        EXPECT_EQ(writes.size(), messages) << calls;
    }
}

}  // namespace
}  // namespace lumacoil::testing
