// PIXCOM as a user meets it: the real program in a scratch directory, its console bytes, its
// exit code and the files it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/folder_events.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil {
namespace {

namespace fs = std::filesystem;
using testing::bannerFor;
using testing::ProgramOutcome;
using testing::ScratchDirectory;

// Every test runs the built pixcom binary through a fixture that owns a scratch directory, then
// compares the captured console text, the exit code and the directory's contents. Most go through
// the fixture's helper, which waits for the program and returns its outcome. The Ctrl-C test forks
// and executes the program itself, because it has to send a signal while the run is still going
// on.
const std::string kBanner = bannerFor("Lumacoil for Raw Image");

// GoogleTest builds a new fixture for each test, so tests share no files. Within one test the
// directory persists, and later runs see what earlier ones left.
class PixcomCli : public ::testing::Test {
protected:
    ProgramOutcome pixcom(const std::string& arguments) const { return dir_.run("pixcom", arguments); }
    void write(const std::string& name, const std::string& content) const { dir_.write(name, content); }
    std::vector<std::string> files() const { return dir_.names(); }
    // A raw image of one colour: a palette of zeros and 64,000 pixels of index 9.
    static std::string singleColourImage() { return std::string(768, '\0') + std::string(64'000, '\x09'); }

    ScratchDirectory dir_;
};

const std::string kUsage =
    "Integrate embedded viewer with image.\r\n\r\nUsage:  PIXCOM <image filename> [/D]\r\n"
    "Option: /D  Disable image compression.\r\n"
    "            Use this option when there is negative compression.\r\n";

TEST_F(PixcomCli, WithoutArgumentsOrWithBlanksOnlyItPrintsTheUsage) {
    // The quoted cases pass arguments that are blank or empty instead of absent, and these must
    // lead to the usage text too.
    for (const char* arguments : {"", "'   '", "'' ''"}) {
        const ProgramOutcome outcome = pixcom(arguments);
        EXPECT_EQ(outcome.exitCode, 255) << arguments;
        EXPECT_EQ(outcome.console, kBanner + kUsage) << arguments;
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(PixcomCli, MissingAndShortFilesAreReportedWithTheirExitCodes) {
    ProgramOutcome outcome = pixcom("sunset.raw");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.console, kBanner + "Unable to open file.\r\n");

    // A complete image has 768 palette bytes and 64,000 pixels, 64,768 in all, so this file is
    // exactly one byte short.
    write("short.raw", singleColourImage().substr(0, 64'767));
    outcome = pixcom("short.raw");
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.console, kBanner + "Invalid file size.\r\n");

    // A directory exists under its name but cannot be loaded, and it is expected to give the same
    // exit code as a missing file.
    fs::create_directory(dir_ / "adir.raw");
    outcome = pixcom("adir.raw");
    EXPECT_EQ(outcome.exitCode, 2);
    // Holds only what the test itself made, so none of the three failed runs left an output file.
    EXPECT_EQ(files(), (std::vector<std::string>{"adir.raw", "short.raw"}));
}

TEST_F(PixcomCli, WritesTheExecutableBesideTheInputAndReportsIt) {
    fs::create_directory(dir_ / "pics");
    write("pics/sunset.raw", singleColourImage());
    ProgramOutcome outcome = pixcom("pics/sunset.raw");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.console, kBanner +
                                   "Number of color(s) used:   1\r\nNumber of color(s) unused: 255\r\n\r\n"
                                   "Compression: Yes\r\n\r\n"
                                   "Embedded viewer has been successfully integrated.\r\n"
                                   "Image file:      pics/sunset.raw\r\n"
                                   "Executable file: pics/sunset.COM\r\n");
    EXPECT_EQ(fs::file_size(dir_ / "pics/sunset.COM"), 1364u);

    // This second run finds the executable of the first in place and must replace it, growing the
    // file from 1,364 to 64,813 bytes.
    outcome = pixcom("pics/sunset.raw /D");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_NE(outcome.console.find("Compression: No\r\n"), std::string::npos);
    const std::string executable = dir_.read("pics/sunset.COM");
    ASSERT_EQ(executable.size(), 64'813u);
    // Without compression the pixels are the tail of the file: 64,813 - 64,000 = 813, so
    // everything from offset 813 on must be the index 9.
    EXPECT_EQ(executable.substr(813), std::string(64'000, '\x09'));
}

TEST_F(PixcomCli, ReadOnlyFilesCanNeitherBeLoadedNorReplacedWhoeverRunsIt) {
    // This is mode 0444. Root may open such a file for writing regardless, so under root the
    // expected refusals depend on the program heeding the mode itself.
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    write("ro.raw", singleColourImage());
    fs::permissions(dir_ / "ro.raw", readOnly);
    ProgramOutcome outcome = pixcom("ro.raw");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.console, kBanner + "Unable to open file.\r\n");

    write("rw.raw", singleColourImage());
    write("rw.COM", "keep me");
    fs::permissions(dir_ / "rw.COM", readOnly);
    outcome = pixcom("rw.raw");
    EXPECT_EQ(outcome.exitCode, 5);
    // The message with its line end is 24 bytes long. Only this tail is compared, which leaves any
    // output before it out of the check.
    EXPECT_EQ(outcome.console.substr(outcome.console.size() - 24), "Unable to create file.\r\n");
    EXPECT_EQ(dir_.read("rw.COM"), "keep me");
}

TEST_F(PixcomCli, RefusesToWriteOverItsOwnInput) {
    write("sunset.raw", singleColourImage());
    // The argument below is the link, whose name is also the name derived for the output. Writing
    // there would hit the picture being read, hence the refusal with 5 and the check that the raw
    // file is unchanged.
    fs::create_symlink("sunset.raw", dir_ / "sunset.COM");
    const ProgramOutcome outcome = pixcom("sunset.COM");
    EXPECT_EQ(outcome.exitCode, 5);
    EXPECT_EQ(outcome.console, kBanner + "Unable to create file.\r\n");
    EXPECT_EQ(dir_.read("sunset.raw"), singleColourImage());
}

TEST_F(PixcomCli, CtrlCEndsTheRunWith255AndNoMessage) {
    // A FIFO as input keeps the program waiting in its read until the interrupt arrives. Its
    // opening of the FIFO is the moment to send it: the program is running and reads next.
    ASSERT_EQ(mkfifo((dir_ / "wait.raw").c_str(), 0600), 0);
    // The watch has to exist before the fork, or the child could open the FIFO unnoticed.
    const testing::FolderEvents opened(dir_.path(), IN_OPEN);
    // Kept outside the scratch directory so that it does not appear in the list of files checked
    // at the end.
    const std::string console = dir_.beside("console").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must leave through _exit, which skips the exit handlers and stdio buffers
        // inherited from the test process. The codes 99 and 98 tell a failed setup from a failed
        // exec.
        if (chdir(dir_.path().c_str()) != 0 || freopen(console.c_str(), "w", stdout) == nullptr) _exit(99);
        execl(LUMACOIL_BIN_DIR "/pixcom", "pixcom", "wait.raw", static_cast<char*>(nullptr));
        _exit(98);
    }
    const bool reached = opened.waitFor("wait.raw", child);
    // The signal and the wait come before the assertions, since a failing ASSERT returns at once
    // and would leave the child behind.
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(reached) << "pixcom ended before it opened its input, status " << status;
    // Holds only if the program ended by exiting; one killed by the default action of SIGINT would
    // fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    // Nothing beyond what was already on its way out: no report, no message.
    EXPECT_TRUE(kBanner.starts_with(testing::readFile(console))) << testing::readFile(console);
    EXPECT_EQ(files(), std::vector<std::string>{"wait.raw"});
}

}  // namespace
}  // namespace lumacoil
