// The man pages hold what the programs do: every page has the one header and the sections in
// order, and its EXIT STATUS list names exactly the exit codes of the program's table here.
// Each code in a table comes with a run that gives it, so a code the program no longer gives,
// or one it gives that the page does not name, fails here.
//
// A program joins with a row in kPages and its table of codes; imgcom's row is there when it
// is built. The DOS tools' pages also have DIAGNOSTICS: the run-time error numbers and the host
// errors each stands for, which must be the ones the tools map those host errors to.
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_sequence.hpp"
#include "dos/error_numbers.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/programs.hpp"
#ifdef LUMACOIL_HAS_IMGCOM
#include "tools/imgcom/options.hpp"
#endif
#include "profiles/dibcom_profile.hpp"
#include "profiles/pixcom_profile.hpp"

namespace lumacoil {
namespace {

using testing::Bytes;
using testing::FakeHost;
using testing::Fault;
using testing::OperationKind;

// --- Reading a man page -------------------------------------------------------------------

struct ManPage {
    std::string header;                 // the .TH line
    std::vector<std::string> sections;  // the .SH names in order
    std::set<std::string> exitCodes;    // the tags of the .TP entries under EXIT STATUS
};

std::string unquoted(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

ManPage readManPage(const std::string& program) {
    std::istringstream in(testing::readFile(std::string(LUMACOIL_SOURCE_DIR) + "/man/" + program + ".1"));
    ManPage page;
    std::string line;
    bool tagNext = false;
    while (std::getline(in, line)) {
        if (line.starts_with(".TH ")) page.header = line;
        if (line.starts_with(".SH ")) page.sections.push_back(unquoted(line.substr(4)));
        const bool inExitStatus = !page.sections.empty() && page.sections.back() == "EXIT STATUS";
        if (!inExitStatus) continue;
        if (line == ".TP") {
            tagNext = true;
        } else if (tagNext) {
            // The tag line of an entry: ".B 129".
            EXPECT_TRUE(line.starts_with(".B ")) << program << ": an exit status tag as " << line;
            page.exitCodes.insert(line.substr(3));
            tagNext = false;
        }
    }
    return page;
}

// --- What the programs give ---------------------------------------------------------------

// One exit code and a run that gives it.
struct ExitCase {
    int code;
    std::string how;
    std::function<int()> run;
};

const Bytes& posterRaw() {
    static const Bytes raw = testing::sampleBytes("poster.raw");
    return raw;
}
const Bytes& posterBmp() {
    static const Bytes bmp = testing::sampleBytes("poster.bmp");
    return bmp;
}

// A whole run of the tool on the fake host; `prepare` sets up its files and faults.
int runOnFakeHost(const ToolProfile& profile, const std::string& tail, std::size_t poolSize,
                  const std::function<void(FakeHost&)>& prepare) {
    FakeHost host(tail, poolSize);
    prepare(host);
    return runTool(profile, host);
}

constexpr std::size_t kPool = 256 * 1024;

// The index of the first operation of `kind` on `name` in a good run of DIBCOM on SUNSET.BMP.
std::size_t dibcomOperation(OperationKind kind, const std::string& name) {
    FakeHost host("SUNSET.BMP", kPool);
    host.putFile("SUNSET.BMP", posterBmp());
    EXPECT_EQ(runTool(kDibcomProfile, host), kExitSuccess);
    for (std::size_t k = 0; k < host.operations.size(); ++k) {
        if (host.operations[k].kind == kind && host.operations[k].name == name) return k;
    }
    ADD_FAILURE() << "DIBCOM made no such operation on " << name;
    return 0;
}

std::vector<ExitCase> pixcomCases() {
    const ToolProfile& pixcom = kPixcomProfile;
    const auto withPoster = [](FakeHost& h) { h.putFile("SUNSET.RAW", posterRaw()); };
    return {
        {0, "a good raw image", [=] { return runOnFakeHost(pixcom, "SUNSET.RAW", kPool, withPoster); }},
        {1, "a pool one byte short of 64,000",
         [=] { return runOnFakeHost(pixcom, "SUNSET.RAW", 63'999, withPoster); }},
        {2, "a missing input", [=] { return runOnFakeHost(pixcom, "SUNSET.RAW", kPool, [](FakeHost&) {}); }},
        {3, "a file one byte short",
         [=] {
             return runOnFakeHost(pixcom, "SUNSET.RAW", kPool, [](FakeHost& h) {
                 h.putFile("SUNSET.RAW", Bytes(posterRaw().begin(), posterRaw().end() - 1));
             });
         }},
        {5, "a directory where the output goes",
         [=] {
             return runOnFakeHost(pixcom, "SUNSET.RAW", kPool, [&](FakeHost& h) {
                 withPoster(h);
                 h.putDirectory("SUNSET.COM");
             });
         }},
        {255, "no argument", [=] { return runOnFakeHost(pixcom, "", kPool, [](FakeHost&) {}); }},
        {255, "Ctrl-C",
         [=] {
             return runOnFakeHost(pixcom, "SUNSET.RAW", kPool, [&](FakeHost& h) {
                 withPoster(h);
                 h.breakAt = 2;
             });
         }},
    };
}

std::vector<ExitCase> dibcomCases() {
    const ToolProfile& dibcom = kDibcomProfile;
    const auto withPoster = [](FakeHost& h) { h.putFile("SUNSET.BMP", posterBmp()); };
    const auto bmpOf = [](std::size_t length) {
        return [length](FakeHost& h) { h.putFile("SUNSET.BMP", Bytes(posterBmp().begin(), posterBmp().begin() + static_cast<std::ptrdiff_t>(length))); };
    };
    const auto faultAt = [=](std::size_t at, std::uint8_t error) {
        return [=](FakeHost& h) {
            withPoster(h);
            h.fault = Fault{at, error, false};
        };
    };
    const std::size_t openTemp = dibcomOperation(OperationKind::Open, "SUNSET.TMP");
    const std::size_t readTemp = dibcomOperation(OperationKind::Read, "SUNSET.TMP");
    const std::size_t writeTemp = dibcomOperation(OperationKind::Write, "SUNSET.TMP");
    Bytes notBmp = posterBmp();
    notBmp[0] = 'X';
    Bytes topDown = posterBmp();
    topDown[25] = 0xFF;  // the height's top byte: negative
    return {
        {0, "a good BMP", [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, withPoster); }},
        {2, "the temporary file cannot be opened",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, faultAt(openTemp, 5)); }},
        {3, "the temporary file cannot be read",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, faultAt(readTemp, 161)); }},
        {5, "a directory where the output goes",
         [=] {
             return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, [&](FakeHost& h) {
                 withPoster(h);
                 h.putDirectory("SUNSET.COM");
             });
         }},
        {100, "a file of 53 bytes", [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, bmpOf(53)); }},
        {100, "a file short of its last pixel",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, bmpOf(65'077)); }},
        {128, "a missing BMP", [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, [](FakeHost&) {}); }},
        {129, "a top-down BMP",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, [=](FakeHost& h) { h.putFile("SUNSET.BMP", topDown); }); }},
        {130, "a pool one byte short of the conversion's two blocks",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", 127'999, withPoster); }},
        {131, "a failed write of the temporary file",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, faultAt(writeTemp, 152)); }},
        {132, "no BM signature",
         [=] { return runOnFakeHost(dibcom, "SUNSET.BMP", kPool, [=](FakeHost& h) { h.putFile("SUNSET.BMP", notBmp); }); }},
        {255, "no argument", [=] { return runOnFakeHost(dibcom, "", kPool, [](FakeHost&) {}); }},
    };
}

#ifdef LUMACOIL_COMSHOT_PAGE
// comshot is a program of this machine, not of the DOS host: its codes come from the real
// binary, run in a scratch directory on a viewer that PIXCOM made of the poster.
Bytes posterViewer() {
    FakeHost host("SUNSET.RAW", kPool);
    host.putFile("SUNSET.RAW", posterRaw());
    EXPECT_EQ(runTool(kPixcomProfile, host), 0) << host.console();
    return host.hasFile("SUNSET.COM") ? host.file("SUNSET.COM") : Bytes{};
}

std::string text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// comshot with `arguments` in a fresh directory that holds GOOD.COM, the viewer, and CUT.COM,
// its first 900 bytes; `prepare` adds what the case needs.
int comshotIn(const std::string& arguments,
              const std::function<void(const testing::ScratchDirectory&)>& prepare = {}) {
    static const Bytes viewer = posterViewer();
    const testing::ScratchDirectory dir;
    dir.write("GOOD.COM", text(viewer));
    dir.write("CUT.COM", text(Bytes(viewer.begin(), viewer.begin() + 900)));
    if (prepare) prepare(dir);
    return dir.run("comshot", arguments).exitCode;
}

// comshot on the good viewer with its standard output a pipe whose reading end is closed
// before it starts, as when the reader of `comshot X.COM | ...` has gone.
int comshotIntoClosedPipe() {
    const testing::ScratchDirectory dir;
    dir.write("GOOD.COM", text(posterViewer()));
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    ::close(ends[0]);
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (::chdir(dir.path().c_str()) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0 ||
            quiet < 0 || ::dup2(quiet, STDERR_FILENO) < 0)
            ::_exit(121);
        ::execl(LUMACOIL_BIN_DIR "/comshot", "comshot", "GOOD.COM", static_cast<char*>(nullptr));
        ::_exit(122);
    }
    ::close(ends[1]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<ExitCase> comshotCases() {
    return {
        {0, "a good viewer", [] { return comshotIn("GOOD.COM"); }},
        {0, "--info on a good viewer", [] { return comshotIn("--info GOOD.COM"); }},
        {0, "--check on a good viewer", [] { return comshotIn("--check GOOD.COM"); }},
        {1, "no argument", [] { return comshotIn(""); }},
        {1, "an unknown option", [] { return comshotIn("--frobnicate GOOD.COM"); }},
        {2, "a missing program", [] { return comshotIn("MISSING.COM"); }},
        {2, "a directory as the program",
         [] {
             return comshotIn("DIR.COM", [](const testing::ScratchDirectory& dir) {
                 std::filesystem::create_directory(dir / "DIR.COM");
             });
         }},
        {3, "a viewer cut to 900 bytes", [] { return comshotIn("CUT.COM"); }},
        {3, "--info on a viewer cut to 900 bytes", [] { return comshotIn("--info CUT.COM"); }},
        {3, "--check on a viewer cut to 900 bytes", [] { return comshotIn("--check CUT.COM"); }},
        {3, "a divide error",
         [] {
             return comshotIn("DIV.COM", [](const testing::ScratchDirectory& dir) {
                 dir.write("DIV.COM", "\x31\xC9\xB8\xCD\x00\xF6\xF1");
             });
         }},
        {4, "a PNG in a directory that does not exist", [] { return comshotIn("GOOD.COM -o none/GOOD.png"); }},
        {4, "-o naming a device", [] { return comshotIn("GOOD.COM -o /dev/full --force"); }},
        {4, "the report to a full disk",
         [] {
             const testing::ScratchDirectory dir;
             dir.write("GOOD.COM", text(posterViewer()));
             const std::string command = "cd '" + dir.path().string() +
                                         "' && '" LUMACOIL_BIN_DIR "/comshot' GOOD.COM >/dev/full 2>/dev/null";
             const int status = std::system(command.c_str());
             return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
         }},
        {4, "the report to a pipe that nobody reads", [] { return comshotIntoClosedPipe(); }},
        {5, "the PNG exists",
         [] {
             return comshotIn("GOOD.COM", [](const testing::ScratchDirectory& dir) {
                 dir.write("GOOD.COM.png", "a picture of the user's");
             });
         }},
        {5, "the raw file exists",
         [] {
             return comshotIn("GOOD.COM --raw GOOD.RAW", [](const testing::ScratchDirectory& dir) {
                 dir.write("GOOD.RAW", "a picture of the user's");
             });
         }},
    };
}
#endif

#ifdef LUMACOIL_HAS_IMGCOM
// imgcom runs for real, in a directory of its own.
int runImgcom(const std::function<void(const testing::ScratchDirectory&)>& prepare, const std::string& arguments) {
    const testing::ScratchDirectory dir;
    prepare(dir);
    return dir.run("imgcom", arguments).exitCode;
}

std::vector<ExitCase> imgcomCases() {
    const auto withPoster = [](const testing::ScratchDirectory& dir) {
        dir.write("poster.bmp", std::string(posterBmp().begin(), posterBmp().end()));
    };
    const auto withText = [](const testing::ScratchDirectory& dir) { dir.write("notes.png", "not a picture\n"); };
    return {
        {0, "a good BMP", [=] { return runImgcom(withPoster, "-q poster.bmp"); }},
        {1, "a text file", [=] { return runImgcom(withText, "notes.png"); }},
        {1, "a picture beside a text file",
         [=] {
             const auto withBoth = [&](const testing::ScratchDirectory& dir) {
                 withPoster(dir);
                 withText(dir);
             };
             return runImgcom(withBoth, "-q poster.bmp notes.png");
         }},
        {2, "no picture", [=] { return runImgcom([](const testing::ScratchDirectory&) {}, ""); }},
        {2, "an unknown option", [=] { return runImgcom(withPoster, "--bogus poster.bmp"); }},
    };
}
#endif

struct PageCase {
    std::string program;
    std::function<std::vector<ExitCase>()> exitCases;
    bool hasDiagnostics = false;  // the DOS tools' run-time errors
};

void PrintTo(const PageCase& page, std::ostream* out) { *out << page.program; }

const std::vector<PageCase>& pages() {
    static const std::vector<PageCase> kPages{
        {"pixcom", pixcomCases, true},
        {"dibcom", dibcomCases, true},
#ifdef LUMACOIL_COMSHOT_PAGE
        {"comshot", comshotCases},
#endif
#ifdef LUMACOIL_HAS_IMGCOM
        {"imgcom", imgcomCases},
#endif
    };
    return kPages;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

class ManPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ManPageTest, HasTheCommonHeaderWithTheRealVersion) {
    const std::string program = GetParam().program;
    EXPECT_EQ(readManPage(program).header,
              ".TH " + upper(program) + " 1 \"2026-12-24\" \"Lumacoil " LUMACOIL_VERSION "\" \"User Commands\"");
}

TEST_P(ManPageTest, HasTheSectionsInOrder) {
    std::vector<std::string> expected{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"};
    if (GetParam().hasDiagnostics) expected.push_back("DIAGNOSTICS");
    expected.insert(expected.end(), {"FILES", "EXAMPLES", "SEE ALSO"});
    EXPECT_EQ(readManPage(GetParam().program).sections, expected);
}

TEST_P(ManPageTest, ListsExactlyTheExitCodesTheProgramGives) {
    std::set<std::string> given;
    for (const ExitCase& c : GetParam().exitCases()) {
        EXPECT_EQ(c.run(), c.code) << GetParam().program << ": " << c.how;
        given.insert(std::to_string(c.code));
    }
    EXPECT_EQ(readManPage(GetParam().program).exitCodes, given);
}

// The .TP entries of a page's DIAGNOSTICS whose tag is a number: the number and its text.
std::map<int, std::string> diagnosticsErrorNumbers(const std::string& program) {
    std::istringstream in(testing::readFile(std::string(LUMACOIL_SOURCE_DIR) + "/man/" + program + ".1"));
    std::map<int, std::string> entries;
    std::string line;
    bool inDiagnostics = false;
    bool tagNext = false;
    int number = -1;
    while (std::getline(in, line)) {
        if (line.starts_with(".SH ")) inDiagnostics = line == ".SH DIAGNOSTICS";
        if (!inDiagnostics) continue;
        if (line == ".TP") {
            tagNext = true;
            number = -1;
        } else if (tagNext) {
            tagNext = false;
            const std::string tag = line.starts_with(".B ") ? line.substr(3) : "";
            if (!tag.empty() && tag.find_first_not_of("0123456789") == std::string::npos) {
                number = std::stoi(tag);
                entries[number];
            }
        } else if (number >= 0 && !line.starts_with(".")) {
            entries[number] += line + " ";
        }
    }
    return entries;
}

// Each host error the tools name, as the page writes it, and the direction it is named for.
struct HostError {
    std::string name;
    int value;
    dos::Direction direction;
};

const std::vector<HostError>& hostErrors() {
    using dos::Direction;
    static const std::vector<HostError> kErrors{
        {"ENOENT", ENOENT, Direction::Other},         {"ENOTDIR", ENOTDIR, Direction::Other},
        {"ENAMETOOLONG", ENAMETOOLONG, Direction::Other}, {"ELOOP", ELOOP, Direction::Other},
        {"EMFILE", EMFILE, Direction::Other},         {"ENFILE", ENFILE, Direction::Other},
        {"EACCES", EACCES, Direction::Other},         {"EPERM", EPERM, Direction::Other},
        {"EISDIR", EISDIR, Direction::Other},         {"ETXTBSY", ETXTBSY, Direction::Other},
        {"EBADF", EBADF, Direction::Other},           {"EEXIST", EEXIST, Direction::Other},
        {"ENOSPC", ENOSPC, Direction::Writing},       {"EDQUOT", EDQUOT, Direction::Writing},
        {"EFBIG", EFBIG, Direction::Writing},         {"EROFS", EROFS, Direction::Writing},
        {"ENXIO", ENXIO, Direction::Other},           {"ENODEV", ENODEV, Direction::Other},
        {"ENOMEDIUM", ENOMEDIUM, Direction::Other},   {"EIO while writing", EIO, Direction::Writing},
        {"EIO while reading", EIO, Direction::Reading}, {"EIO otherwise", EIO, Direction::Other},
    };
    return kErrors;
}

// Every host error is named once, under the number the tools map it to, and every number the
// page lists is one that a host error or a short transfer gives.
TEST(DosToolPages, DiagnosticsNameEachHostErrorUnderItsErrorNumber) {
    for (const std::string program : {"pixcom", "dibcom"}) {
        const std::map<int, std::string> entries = diagnosticsErrorNumbers(program);
        ASSERT_FALSE(entries.empty()) << program << ": no error numbers under DIAGNOSTICS";
        for (const HostError& error : hostErrors()) {
            const int number = dos::errorNumberFromErrno(error.value, error.direction);
            std::vector<int> namedUnder;
            for (const auto& [tag, text] : entries) {
                if ((" " + text).find(" " + error.name) != std::string::npos) namedUnder.push_back(tag);
            }
            EXPECT_EQ(namedUnder, std::vector<int>{number}) << program << ": " << error.name;
        }
        EXPECT_TRUE(entries.contains(dos::kDiskReadError)) << program << ": the short read";
        EXPECT_TRUE(entries.contains(dos::kDiskWriteError)) << program << ": the short write";
        EXPECT_TRUE(entries.contains(dos::errorNumberFromErrno(EHOSTDOWN, dos::Direction::Other)))
            << program << ": any other host error";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageTest, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<PageCase>& page) { return page.param.program; });

}  // namespace
}  // namespace lumacoil
