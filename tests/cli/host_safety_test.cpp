// What the real programs guarantee to the files around them on the host, whatever state they
// are started in: closed standard descriptors, links under the output name, and interruptions
// by a signal while DIBCOM's temporary file exists.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/folder_events.hpp"
#include "tests/support/programs.hpp"

namespace lumacoil {
namespace {

namespace fs = std::filesystem;
using testing::ProgramOutcome;
using testing::ScratchDirectory;

struct Tool {
    const char* program;
    const char* input;  // the picture, as argument 1
    const char* sample;
};

constexpr Tool kPixcom{"pixcom", "P.RAW", "poster.raw"};
constexpr Tool kDibcom{"dibcom", "P.BMP", "poster.bmp"};
constexpr Tool kTools[] = {kPixcom, kDibcom};

// The executable that the tool makes from the sample in a run where nothing is in the way.
std::string referenceExecutable(const Tool& tool) {
    const ScratchDirectory clean;
    clean.write(tool.input, testing::sampleFile(tool.sample));
    const ProgramOutcome outcome = clean.run(tool.program, tool.input);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
    return clean.read("P.COM");
}

// --- Closed standard descriptors -----------------------------------------------------------

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

std::ostream& operator<<(std::ostream& out, const ClosedCase& c) { return out << c.name; }

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// No file the run opens becomes descriptor 0, 1 or 2. With stdout open the run is the good one,
// report included. A closed stdout stays a console that cannot be written: the banner's write
// fails with error 6 and the pending error takes the load (PIXCOM: the stop with error 6 when
// its message cannot be written either) or the conversion (DIBCOM: "Unable to access file.",
// 128) for failed. Either way the picture is untouched and nothing else is left behind.
TEST_P(ClosedDescriptors, NeverTurnAFileIntoTheConsole) {
    const ClosedCase& c = GetParam();
    const bool stdoutClosed = std::find(c.closed.begin(), c.closed.end(), STDOUT_FILENO) != c.closed.end();
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.program);
        const std::string picture = testing::sampleFile(tool.sample);
        const ScratchDirectory reference;
        reference.write(tool.input, picture);
        const ProgramOutcome good = reference.run(tool.program, tool.input);
        ASSERT_EQ(good.exitCode, 0) << good.console;
        const ScratchDirectory dir;
        dir.write(tool.input, picture);

        const ProgramOutcome outcome = dir.runWithClosed(tool.program, {tool.input}, c.closed);
        EXPECT_EQ(dir.read(tool.input), picture) << "the picture was changed";
        if (stdoutClosed) {
            EXPECT_EQ(outcome.exitCode, tool.program == std::string("pixcom") ? 6 : 128);
            EXPECT_EQ(dir.names(), std::vector<std::string>{tool.input});
        } else {
            EXPECT_EQ(outcome.exitCode, 0);
            EXPECT_EQ(outcome.console, good.console);
            EXPECT_EQ(dir.read("P.COM"), reference.read("P.COM"));
            EXPECT_EQ(dir.names(), reference.names());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"Stdin", {0}}, ClosedCase{"Stdout", {1}},
                                           ClosedCase{"Stderr", {2}}, ClosedCase{"StdinAndStderr", {0, 2}},
                                           ClosedCase{"All", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<ClosedCase>& c) { return std::string(c.param.name); });

// --- Links as the output name --------------------------------------------------------------

struct LinkCase {
    const char* name;
    void (*arrange)(const ScratchDirectory& dir);
    // Names other than the output whose state afterwards must be what arrange() made.
    std::vector<std::string> kept;
    // Names that must not exist afterwards (a dangling link's target).
    std::vector<std::string> absent;
};

std::ostream& operator<<(std::ostream& out, const LinkCase& c) { return out << c.name; }

const std::string kNotes = "the user's note";  // 15 bytes

void link(const std::string& target, const fs::path& name) { fs::create_symlink(target, name); }

const LinkCase kLinkCases[] = {
    {"Live",
     [](const ScratchDirectory& d) {
         d.write("notes.txt", kNotes);
         link("notes.txt", d / "P.COM");
     },
     {"notes.txt"},
     {}},
    {"Dangling",
     [](const ScratchDirectory& d) { link("missing.COM", d / "P.COM"); },
     {},
     {"missing.COM"}},
    {"IntoAnotherDirectory",
     [](const ScratchDirectory& d) {
         fs::create_directory(d / "elsewhere");
         d.write("elsewhere/target.COM", kNotes);
         link("elsewhere/target.COM", d / "P.COM");
     },
     {"elsewhere/target.COM"},
     {}},
    {"DanglingIntoAnotherDirectory",
     [](const ScratchDirectory& d) {
         fs::create_directory(d / "elsewhere");
         link((d / "elsewhere/new.COM").string(), d / "P.COM");
     },
     {},
     {"elsewhere/new.COM"}},
    {"Chain",
     [](const ScratchDirectory& d) {
         d.write("notes.txt", kNotes);
         link("notes.txt", d / "second");
         link("second", d / "first");
         link("first", d / "P.COM");
     },
     {"notes.txt", "second", "first"},
     {}},
    {"HardLinkToAnotherFile",
     [](const ScratchDirectory& d) {
         d.write("notes.txt", kNotes);
         fs::create_hard_link(d / "notes.txt", d / "P.COM");
     },
     {"notes.txt"},
     {}},
};

class OutputLink : public ::testing::TestWithParam<LinkCase> {};

// What a name held before the run, to compare afterwards: a link's target, or a file's bytes.
std::string stateOf(const fs::path& name) {
    if (fs::is_symlink(name)) return "link to " + fs::read_symlink(name).string();
    return "file " + testing::readFile(name);
}

TEST_P(OutputLink, IsReplacedByTheExecutableAndWhatItLeadsToIsLeftAsItWas) {
    const LinkCase& c = GetParam();
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.program);
        const std::string expected = referenceExecutable(tool);
        const ScratchDirectory dir;
        dir.write(tool.input, testing::sampleFile(tool.sample));
        c.arrange(dir);
        std::vector<std::string> before;
        for (const std::string& name : c.kept) before.push_back(stateOf(dir / name));

        const ProgramOutcome outcome = dir.run(tool.program, tool.input);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.console;
        EXPECT_FALSE(fs::is_symlink(dir / "P.COM"));
        EXPECT_EQ(dir.read("P.COM"), expected);
        for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(stateOf(dir / c.kept[i]), before[i]) << c.kept[i];
        for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, OutputLink, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& c) { return std::string(c.param.name); });

TEST(OutputLink, AHardLinkToTheInputIsStillRefused) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.program);
        const std::string picture = testing::sampleFile(tool.sample);
        const ScratchDirectory dir;
        dir.write(tool.input, picture);
        fs::create_hard_link(dir / tool.input, dir / "P.COM");
        const ProgramOutcome outcome = dir.run(tool.program, tool.input);
        EXPECT_EQ(outcome.exitCode, 5);
        EXPECT_TRUE(outcome.console.ends_with("Unable to create file.\r\n")) << outcome.console;
        EXPECT_EQ(dir.read(tool.input), picture);
        EXPECT_EQ(dir.read("P.COM"), picture);
    }
}

// --- DIBCOM interrupted while its temporary file exists -------------------------------------

// DIBCOM started on a FIFO in place of the BMP: it opens the FIFO, creates its temporary file
// and then waits in the read of the header for bytes that never come. The test learns that the
// temporary file exists from the directory itself (inotify), not from the passing of time.
class InterruptedDibcom {
public:
    InterruptedDibcom(const ScratchDirectory& dir, const std::string& temporaryName, bool sighupIgnored)
        : dir_(dir), creations_(dir.path(), IN_CREATE) {
        if (mkfifo((dir / "P.BMP").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        start(sighupIgnored);
        created_ = creations_.waitFor(temporaryName, child_);
    }
    ~InterruptedDibcom() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    InterruptedDibcom(const InterruptedDibcom&) = delete;
    InterruptedDibcom& operator=(const InterruptedDibcom&) = delete;

    bool temporaryFileCreated() const { return created_; }
    void send(int signal) const { kill(child_, signal); }
    int waitForEnd() {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return status;
    }
    std::string console() const { return testing::readFile(dir_.beside("console")); }

private:
    void start(bool sighupIgnored) {
        const std::string out = dir_.beside("console").string();
        child_ = fork();
        if (child_ < 0) throw std::runtime_error("fork");
        if (child_ != 0) return;
        // The signals as a shell would hand them to a program in the foreground.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
        if (sighupIgnored) std::signal(SIGHUP, SIG_IGN);  // as nohup starts it
        const int console = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (console < 0 || dup2(console, STDOUT_FILENO) < 0 || chdir(dir_.path().c_str()) != 0) _exit(121);
        execl(LUMACOIL_BIN_DIR "/dibcom", "dibcom", "P.BMP", static_cast<char*>(nullptr));
        _exit(123);
    }

    const ScratchDirectory& dir_;
    const testing::FolderEvents creations_;
    pid_t child_ = -1;
    bool created_ = false;
};

struct SignalCase {
    const char* name;
    int signal;
    bool exitsWith255;  // Ctrl-C and Ctrl-Break; otherwise it ends as the host ends it
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class DibcomInterrupted : public ::testing::TestWithParam<SignalCase> {};

void expectEndedBy(int status, const SignalCase& c) {
    if (c.exitsWith255) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
    } else {
        // The shell shows 128 + the signal for a program ended by it.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

TEST_P(DibcomInterrupted, RemovesItsTemporaryFileAndEndsWithoutAMessage) {
    const SignalCase& c = GetParam();
    const ScratchDirectory dir;
    InterruptedDibcom run(dir, "P.TMP", false);
    ASSERT_TRUE(run.temporaryFileCreated());
    run.send(c.signal);
    expectEndedBy(run.waitForEnd(), c);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"P.BMP"});
    const std::string banner = testing::bannerFor("Lumacoil for BMP Image");
    EXPECT_TRUE(banner.starts_with(run.console())) << run.console();
}

TEST_P(DibcomInterrupted, RemovesOnlyTheFileItMadeNotTheUsersOfTheDerivedName) {
    const SignalCase& c = GetParam();
    const ScratchDirectory dir;
    dir.write("P.TMP", kNotes);
    InterruptedDibcom run(dir, "P.T01", false);
    ASSERT_TRUE(run.temporaryFileCreated());
    run.send(c.signal);
    expectEndedBy(run.waitForEnd(), c);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"P.BMP", "P.TMP"}));
    EXPECT_EQ(dir.read("P.TMP"), kNotes);
}

INSTANTIATE_TEST_SUITE_P(Signals, DibcomInterrupted,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, true}, SignalCase{"CtrlBreak", SIGQUIT, true},
                                           SignalCase{"Terminate", SIGTERM, false},
                                           SignalCase{"HangUp", SIGHUP, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& c) { return std::string(c.param.name); });

TEST(DibcomInterrupted, AHangUpIgnoredByTheCallerStaysIgnored) {
    const ScratchDirectory dir;
    InterruptedDibcom run(dir, "P.TMP", true);
    ASSERT_TRUE(run.temporaryFileCreated());
    run.send(SIGHUP);  // discarded at once, as the caller asked
    run.send(SIGINT);  // so this is what ends the run
    expectEndedBy(run.waitForEnd(), SignalCase{"CtrlC", SIGINT, true});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"P.BMP"});
}

}  // namespace
}  // namespace lumacoil
