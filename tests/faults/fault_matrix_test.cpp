// The fault matrix: every file and console operation of a good run fails in turn, and a Ctrl-C
// arrives before each of them.
//
// A good run on the fake host is recorded first (console as a character device, so that every
// console write operation is an operation of its own). Each operation of that log is given its
// role in the run from where it stands: the banner lines before the first file operation, the
// n-th read of the input, the n-th block write to the output, the report lines between the
// creation and the first write, and so on. The rules table below says, role by role, what a
// failure there must lead to: which exit code, which last console line, which files are left
// and with what in them. Then the run is repeated with a failure at operation k, once for each
// kind of failure, and the outcome is compared with that prediction.
//
// Because the operations come from the run itself, an operation that a later change adds is in
// the matrix at once; one that has no role yet fails the test with its position, so that its
// rule gets written down rather than guessed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bmp/bmp_import.hpp"
#include "core/file_names.hpp"
#include "core/run_sequence.hpp"
#include "core/stop_sites.hpp"
#include "dos/runtime.hpp"
#include "tests/support/fake_host.hpp"
#include "tests/support/programs.hpp"
#include "profiles/pixcom_profile.hpp"
#include "profiles/dibcom_profile.hpp"

namespace lumacoil {
namespace {

using dos::ErrorNumber;
using dos::Location;
using testing::Bytes;
using testing::FakeHost;
using testing::Fault;
using testing::Operation;
using testing::OperationKind;

constexpr const char* kSuccessText = "Embedded viewer has been successfully integrated.";

// The block writes of each layout before the pixel stream: viewer code in its parts, the
// signature, the packed palette and, compressed, the escape table. The uncompressed layout
// ends with the 64,000 pixels in one block.
constexpr std::size_t kCompressedLayoutBlocks = 13;
constexpr std::size_t kUncompressedLayoutBlocks = 8;

// --- The runs of the matrix -------------------------------------------------------------------

struct RunConfig {
    const char* label;
    bool dibcom;
    const char* sample;  // base name in samples/: poster compresses well, dither hardly at all
    bool uncompressed;   // "/D"
};

std::ostream& operator<<(std::ostream& out, const RunConfig& c) { return out << c.label; }

struct Names {
    std::string input;   // argument 1
    std::string temp;    // DIBCOM's raw image beside the BMP
    std::string output;  // the executable
};

Names namesOf(const RunConfig& c) {
    const std::string base = c.sample == std::string("poster") ? "POSTER" : "DITHER";
    const std::string input = base + (c.dibcom ? ".BMP" : ".RAW");
    return {input, c.dibcom ? deriveFileName(input, kTemporaryExtension) : std::string(),
            deriveFileName(input, kExecutableExtension)};
}

struct Scenario {
    RunConfig config;
    Names names;
    Bytes input;
    Bytes rawImage;  // what DIBCOM's temporary file must hold: the sample's raw image

    explicit Scenario(const RunConfig& c)
        : config(c),
          names(namesOf(c)),
          input(testing::sampleBytes(std::string(c.sample) + (c.dibcom ? ".bmp" : ".raw"))),
          rawImage(testing::sampleBytes(std::string(c.sample) + ".raw")) {}

    FakeHost host() const {
        FakeHost h(names.input + (config.uncompressed ? " /D" : ""));
        h.characterDevice = true;
        h.putFile(names.input, input);
        return h;
    }
    int run(FakeHost& h) const { return runTool(config.dibcom ? kDibcomProfile : kPixcomProfile, h); }
};

// --- Roles: what each operation of a good run is there for --------------------------------

enum class Role {
    BannerBeforeLoad,        // PIXCOM: unchecked; an error is taken at the open's query
    BannerBeforeConversion,  // DIBCOM: unchecked; an error is taken at the BMP open's query
    OpenInput,               // PIXCOM's load: open, then the query
    ReadInput,               // PIXCOM's load: palette and pixels, then the query
    OpenBmp,                 // conversion: open the BMP (query after the creation)
    CreateTemp,              // conversion: create the temporary file
    ReadBmp,                 // conversion: header, colour table, pixels; each checked
    CloseBmp,                // conversion: checked
    WriteTemp,               // conversion: palette and pixels, unchecked, one query at the end
    CloseTempAfterWriting,   // conversion: unchecked, in that same query
    OpenTemp,                // DIBCOM's load of the temporary file
    ReadTemp,
    CloseTempAfterLoading,   // checked
    RemoveTemp,              // checked
    CreateOutput,            // query, "Unable to create file."
    ReportLine,              // colours used, unused, empty, "Compression: ", the word, empty
    LayoutWrite,             // one checked block write of the layout
    StreamWrite,             // a 4 KB block of the pixel stream, unchecked
    SuccessLine,             // the three lines after the executable, checked
    CloseInput,              // PIXCOM, checked
    CloseOutput,             // checked
};

const char* roleName(Role role) {
    switch (role) {
        case Role::BannerBeforeLoad: return "banner line (before the load)";
        case Role::BannerBeforeConversion: return "banner line (before the conversion)";
        case Role::OpenInput: return "open of the raw image";
        case Role::ReadInput: return "read of the raw image";
        case Role::OpenBmp: return "open of the BMP";
        case Role::CreateTemp: return "creation of the temporary file";
        case Role::ReadBmp: return "read of the BMP";
        case Role::CloseBmp: return "close of the BMP";
        case Role::WriteTemp: return "write of the temporary file";
        case Role::CloseTempAfterWriting: return "close of the written temporary file";
        case Role::OpenTemp: return "open of the temporary file for loading";
        case Role::ReadTemp: return "read of the temporary file";
        case Role::CloseTempAfterLoading: return "close of the loaded temporary file";
        case Role::RemoveTemp: return "removal of the temporary file";
        case Role::CreateOutput: return "creation of the output";
        case Role::ReportLine: return "report line";
        case Role::LayoutWrite: return "layout block write";
        case Role::StreamWrite: return "pixel stream write";
        case Role::SuccessLine: return "success line";
        case Role::CloseInput: return "close of the input";
        case Role::CloseOutput: return "close of the output";
    }
    return "?";
}

struct Step {
    Role role;
    Location site;  // where a stop at this step is reported (for the roles that stop)
};

// Gives each operation of a good run its role, from its kind, the file it is on and how many
// operations of that kind on that file came before it.
std::vector<std::optional<Step>> rolesOf(const std::vector<Operation>& log, const Scenario& s) {
    const Names& n = s.names;
    const bool dibcom = s.config.dibcom;
    const std::size_t layoutBlocks = s.config.uncompressed ? kUncompressedLayoutBlocks : kCompressedLayoutBlocks;
    std::map<std::pair<OperationKind, std::string>, std::uint16_t> seen;
    bool anyFileOperation = false;
    bool outputCreated = false;
    bool outputWritten = false;
    std::uint16_t reportLines = 0;
    std::uint16_t successLines = 0;

    std::vector<std::optional<Step>> roles;
    for (const Operation& op : log) {
        const std::uint16_t nth = seen[{op.kind, op.name}]++;
        std::optional<Step> step;
        switch (op.kind) {
            case OperationKind::Console:
                if (!anyFileOperation) {
                    step = Step{dibcom ? Role::BannerBeforeConversion : Role::BannerBeforeLoad, {}};
                } else if (outputCreated && !outputWritten) {
                    step = Step{Role::ReportLine, {0x0001, static_cast<std::uint16_t>(0x0006 + reportLines++)}};
                } else if (outputWritten) {
                    step = Step{Role::SuccessLine, {0x0001, static_cast<std::uint16_t>(0x000C + successLines++)}};
                }
                break;
            case OperationKind::Open:
                if (op.name == n.input) step = Step{dibcom ? Role::OpenBmp : Role::OpenInput, {}};
                if (dibcom && op.name == n.temp) step = Step{Role::OpenTemp, {}};
                break;
            case OperationKind::CreateNew:
                if (dibcom && op.name == n.temp) step = Step{Role::CreateTemp, {}};
                break;
            case OperationKind::Read:
                if (op.name == n.input && !dibcom) step = Step{Role::ReadInput, {}};
                if (op.name == n.input && dibcom && nth < 3) {
                    step = Step{Role::ReadBmp, {0x0003, static_cast<std::uint16_t>(0x0001 + nth)}};
                }
                if (dibcom && op.name == n.temp) step = Step{Role::ReadTemp, {}};
                break;
            case OperationKind::Close:
                if (op.name == n.input) {
                    step = dibcom ? Step{Role::CloseBmp, {0x0003, 0x0004}} : Step{Role::CloseInput, {0x0001, 0x000F}};
                }
                if (dibcom && op.name == n.temp) {
                    step = nth == 0 ? Step{Role::CloseTempAfterWriting, {}}
                                    : Step{Role::CloseTempAfterLoading, {0x0001, 0x0003}};
                }
                if (op.name == n.output) step = Step{Role::CloseOutput, {0x0001, 0x0010}};
                break;
            case OperationKind::Remove:
                if (dibcom && op.name == n.temp) step = Step{Role::RemoveTemp, {0x0001, 0x0004}};
                break;
            case OperationKind::Create:
                if (op.name == n.output) {
                    step = Step{Role::CreateOutput, {}};
                    outputCreated = true;
                }
                break;
            case OperationKind::Write:
                if (dibcom && op.name == n.temp) step = Step{Role::WriteTemp, {}};
                if (op.name == n.output) {
                    outputWritten = true;
                    if (nth < layoutBlocks) {
                        const auto site = s.config.uncompressed
                                              ? sites::writerUncompressedStep(static_cast<std::uint16_t>(nth + 1))
                                              : sites::writerCompressedStep(static_cast<std::uint16_t>(nth + 1));
                        step = Step{Role::LayoutWrite, site};
                    } else if (!s.config.uncompressed) {
                        step = Step{Role::StreamWrite, {0x0001, 0x000C}};
                    }
                }
                break;
        }
        if (op.kind != OperationKind::Console) anyFileOperation = true;
        roles.push_back(step);
    }
    return roles;
}

// --- The rules: what a failure of each role leads to ---------------------------------------

enum class Ending {
    Message,  // the run's own message and exit code
    Stop,     // the I/O error stop: "Runtime error NNN at SSSS:OOOO.", the error as exit code
};

enum class Left { Nothing, AsWritten };  // a file is gone (or never made), or holds its writes

struct Rule {
    Role role;
    Ending ending;
    int exitCode;         // Message only
    const char* message;  // Message only: the last console line
    Left output;
    Left temp;            // DIBCOM only
    bool writingGoesOn;   // the later writes to the same file are still made
};

// Kept as a table so that the whole of the failure rules can be read in one place.
constexpr Rule kRules[] = {
    // An unchecked banner line leaves its error pending; the next I/O result query takes it
    // for a failure of whatever it follows.
    {Role::BannerBeforeLoad, Ending::Message, 2, "Unable to open file.", Left::Nothing, Left::Nothing, false},
    {Role::BannerBeforeConversion, Ending::Message, 128, "Unable to access file.", Left::Nothing, Left::Nothing, false},
    // PIXCOM's load.
    {Role::OpenInput, Ending::Message, 2, "Unable to open file.", Left::Nothing, Left::Nothing, false},
    {Role::ReadInput, Ending::Message, 3, "Invalid file size.", Left::Nothing, Left::Nothing, false},
    // DIBCOM's conversion: a failure of the first step is result 1, the front end removes the
    // temporary file; a read or the BMP's close stops the run and the empty temporary file
    // stays; writing the raw image is result 4 and the file is removed.
    {Role::OpenBmp, Ending::Message, 128, "Unable to access file.", Left::Nothing, Left::Nothing, false},
    {Role::CreateTemp, Ending::Message, 128, "Unable to access file.", Left::Nothing, Left::Nothing, false},
    {Role::ReadBmp, Ending::Stop, 0, nullptr, Left::Nothing, Left::AsWritten, false},
    {Role::CloseBmp, Ending::Stop, 0, nullptr, Left::Nothing, Left::AsWritten, false},
    {Role::WriteTemp, Ending::Message, 131, "Unable to access file.", Left::Nothing, Left::Nothing, true},
    {Role::CloseTempAfterWriting, Ending::Message, 131, "Unable to access file.", Left::Nothing, Left::Nothing, false},
    // DIBCOM's load of the temporary file, which stays whole on every failure there.
    {Role::OpenTemp, Ending::Message, 2, "Unable to open file.", Left::Nothing, Left::AsWritten, false},
    {Role::ReadTemp, Ending::Message, 3, "Invalid file size.", Left::Nothing, Left::AsWritten, false},
    {Role::CloseTempAfterLoading, Ending::Stop, 0, nullptr, Left::Nothing, Left::AsWritten, false},
    {Role::RemoveTemp, Ending::Stop, 0, nullptr, Left::Nothing, Left::AsWritten, false},
    // The output: no file when it cannot be created; after that every stop leaves it as far
    // as it was written.
    {Role::CreateOutput, Ending::Message, 5, "Unable to create file.", Left::Nothing, Left::Nothing, false},
    {Role::ReportLine, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, false},
    {Role::LayoutWrite, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, false},
    // The stream's writes are not checked one by one: the encoder goes on to the end, and the
    // success line's check finds the error.
    {Role::StreamWrite, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, true},
    {Role::SuccessLine, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, false},
    {Role::CloseInput, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, false},
    {Role::CloseOutput, Ending::Stop, 0, nullptr, Left::AsWritten, Left::Nothing, false},
};

const Rule& ruleFor(Role role) {
    for (const Rule& rule : kRules) {
        if (rule.role == role) return rule;
    }
    throw std::logic_error(std::string("no rule for ") + roleName(role));
}

// --- The kinds of failure ------------------------------------------------------------------

enum class FaultKind { DosError, ShortTransfer, CriticalError };

const char* faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::DosError: return "DosError";
        case FaultKind::ShortTransfer: return "ShortTransfer";
        case FaultKind::CriticalError: return "CriticalError";
    }
    return "?";
}

void PrintTo(FaultKind kind, std::ostream* out) { *out << faultKindName(kind); }

// A drive error as the critical-error handler turns it into an error number: a read fault
// for reads, a write fault for writes, drive not ready for everything else.
ErrorNumber criticalErrorFor(OperationKind kind) {
    switch (kind) {
        case OperationKind::Read: return dos::kReadFault;
        case OperationKind::Write:
        case OperationKind::Console: return dos::kWriteFault;
        default: return dos::kDriveNotReady;
    }
}

// The error number that a failure of this kind gives at an operation of this kind; 0 when it
// is no failure at all (an open, create, close or remove moves no bytes, so it cannot fall
// short).
ErrorNumber errorFor(FaultKind fault, OperationKind kind) {
    switch (fault) {
        case FaultKind::DosError: return dos::kAccessDenied;
        case FaultKind::CriticalError: return criticalErrorFor(kind);
        case FaultKind::ShortTransfer:
            if (kind == OperationKind::Read) return dos::kDiskReadError;
            if (kind == OperationKind::Write || kind == OperationKind::Console) return dos::kDiskWriteError;
            return dos::kNoError;
    }
    return dos::kNoError;
}

Fault faultAt(std::size_t k, FaultKind fault, OperationKind kind) {
    if (fault == FaultKind::ShortTransfer) return Fault{k, dos::kNoError, true};
    return Fault{k, errorFor(fault, kind), false};
}

// --- The good run, and what a changed run must leave ---------------------------------------

struct GoodRun {
    std::vector<Operation> log;
    std::vector<std::optional<Step>> roles;
    std::map<std::size_t, std::string> consoleText;  // by operation index
    std::map<std::size_t, Bytes> written;            // by operation index: the bytes of a write
    std::string console;
};

GoodRun recordGoodRun(const Scenario& s) {
    FakeHost host = s.host();
    const int exitCode = s.run(host);
    EXPECT_EQ(exitCode, 0) << "the good run itself failed: " << host.console();
    GoodRun good;
    good.log = host.operations;
    good.roles = rolesOf(good.log, s);
    good.console = host.console();
    std::size_t consoleIndex = 0;
    std::map<std::string, std::size_t> offset;
    for (std::size_t i = 0; i < good.log.size(); ++i) {
        const Operation& op = good.log[i];
        if (op.kind == OperationKind::Console) good.consoleText[i] = host.consoleWrites.at(consoleIndex++);
        if (op.kind == OperationKind::Write) {
            // The output is still there to cut the pieces from; the temporary file is gone,
            // but it held the sample's raw image.
            const Bytes& whole = op.name == s.names.output ? host.file(op.name) : s.rawImage;
            const auto from = static_cast<std::ptrdiff_t>(offset[op.name]);
            good.written[i] = Bytes(whole.begin() + from, whole.begin() + from + static_cast<std::ptrdiff_t>(op.size));
            offset[op.name] += op.size;
        }
    }
    return good;
}

std::string describe(const GoodRun& good, std::size_t k) {
    const Operation& op = good.log[k];
    std::ostringstream text;
    text << "operation " << k << ": " << testing::operationKindName(op.kind) << ' ' << op.name << " ("
         << op.size << " bytes), " << (good.roles[k] ? roleName(good.roles[k]->role) : "no role");
    return text.str();
}

// The content of `name` after a run that failed at operation k (or was interrupted before it,
// with `failed` false): the good run's writes to it before k, the failed write cut to what it
// moved, and the later ones when writing goes on.
Bytes contentAfter(const GoodRun& good, const std::string& name, std::size_t k, bool failed,
                   std::size_t movedAtFault, bool writingGoesOn) {
    Bytes content;
    for (const auto& [index, bytes] : good.written) {
        if (good.log[index].name != name) continue;
        if (index < k || (index > k && failed && writingGoesOn)) {
            content.insert(content.end(), bytes.begin(), bytes.end());
        } else if (index == k && failed) {
            content.insert(content.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(movedAtFault));
        }
    }
    return content;
}

std::size_t lastWriteTo(const GoodRun& good, const std::string& name) {
    std::size_t last = 0;
    for (const auto& [index, bytes] : good.written) {
        if (good.log[index].name == name) last = index;
    }
    return last;
}

std::string consoleBefore(const GoodRun& good, std::size_t k) {
    std::string text;
    for (const auto& [index, line] : good.consoleText) {
        if (index < k) text += line;
    }
    return text;
}

// The files every outcome is checked for: the input unchanged, and the run's own files
// present with the expected bytes or absent, and nothing else on the disk.
void expectFiles(const FakeHost& host, const Scenario& s, const std::optional<Bytes>& output,
                 const std::optional<Bytes>& temp) {
    std::set<std::string> expected{s.names.input};
    if (output) expected.insert(s.names.output);
    if (temp) expected.insert(s.names.temp);
    EXPECT_EQ(host.names(), expected);
    ASSERT_TRUE(host.hasFile(s.names.input));
    EXPECT_TRUE(host.file(s.names.input) == s.input) << "the input was modified";
    if (output && host.hasFile(s.names.output)) {
        EXPECT_TRUE(host.file(s.names.output) == *output)
            << "output holds " << host.file(s.names.output).size() << " bytes, expected " << output->size();
    }
    if (temp && host.hasFile(s.names.temp)) {
        EXPECT_TRUE(host.file(s.names.temp) == *temp)
            << "temporary file holds " << host.file(s.names.temp).size() << " bytes, expected " << temp->size();
    }
}

// --- The matrix ----------------------------------------------------------------------------

const RunConfig kConfigs[] = {
    {"PixcomPoster", false, "poster", false},
    {"PixcomDither", false, "dither", false},
    {"PixcomPosterUncompressed", false, "poster", true},
    {"DibcomPoster", true, "poster", false},
    {"DibcomDither", true, "dither", false},
    {"DibcomPosterUncompressed", true, "poster", true},
};

class FaultMatrix : public ::testing::TestWithParam<std::tuple<RunConfig, FaultKind>> {};

TEST_P(FaultMatrix, EveryOperationFailingGivesTheOutcomeItsRoleDemands) {
    const auto& [config, faultKind] = GetParam();
    const Scenario s(config);
    const GoodRun good = recordGoodRun(s);
    ASSERT_FALSE(good.log.empty());
    RecordProperty("operations", static_cast<int>(good.log.size()));

    for (std::size_t k = 0; k < good.log.size(); ++k) {
        SCOPED_TRACE(describe(good, k));
        ASSERT_TRUE(good.roles[k].has_value()) << "an operation without a rule: give it a role and a rule";
        const Operation& op = good.log[k];
        const Step step = *good.roles[k];
        const Rule& rule = ruleFor(step.role);
        const ErrorNumber error = errorFor(faultKind, op.kind);

        FakeHost host = s.host();
        host.fault = faultAt(k, faultKind, op.kind);
        const int exitCode = s.run(host);
        EXPECT_EQ(host.breakHandlingRestored, 1);

        if (error == dos::kNoError) {
            // A short open, create, close or remove is no failure: the run is the good one.
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(host.console(), good.console);
            expectFiles(host, s, contentAfter(good, s.names.output, good.log.size(), false, 0, false), std::nullopt);
            continue;
        }

        // What the failed operation itself still moved: half, for a short transfer.
        const std::size_t moved = faultKind == FaultKind::ShortTransfer ? op.size / 2 : 0;
        std::string expectedConsole = consoleBefore(good, k);
        if (op.kind == OperationKind::Console) expectedConsole += good.consoleText.at(k).substr(0, moved);
        if (rule.ending == Ending::Message) {
            EXPECT_EQ(exitCode, rule.exitCode);
            expectedConsole += std::string(rule.message) + "\r\n";
        } else {
            EXPECT_EQ(exitCode, error);
            expectedConsole += dos::runtimeErrorReport(error, step.site) + "\r\n";
            // The stop ends the run where it is found: the report is the only operation after
            // it. For the stream that is after its last block.
            const std::size_t stoppedAfter = rule.writingGoesOn ? lastWriteTo(good, op.name) : k;
            ASSERT_EQ(host.operations.size(), stoppedAfter + 2);
            EXPECT_EQ(host.operations.back().kind, OperationKind::Console);
        }
        EXPECT_EQ(host.console(), expectedConsole);
        if (op.kind == OperationKind::Write) {
            EXPECT_EQ(host.console().find(kSuccessText), std::string::npos) << "success line after a failed write";
        }

        const auto leftBy = [&](Left left, const std::string& name) -> std::optional<Bytes> {
            if (left == Left::Nothing) return std::nullopt;
            return contentAfter(good, name, k, true, moved, rule.writingGoesOn);
        };
        expectFiles(host, s, leftBy(rule.output, s.names.output),
                    config.dibcom ? leftBy(rule.temp, s.names.temp) : std::nullopt);
    }
}

// Ctrl-C before operation k: 255, nothing more printed than before it, no report, the output
// as far as it was written, and DIBCOM's temporary file gone wherever the run had got: the
// interruption removes it, so that interrupted runs do not pile up temporary files.
class CtrlCMatrix : public ::testing::TestWithParam<RunConfig> {};

TEST_P(CtrlCMatrix, BeforeEveryOperationEndsTheRunWith255AndNoMessage) {
    const Scenario s(GetParam());
    const GoodRun good = recordGoodRun(s);

    std::optional<std::size_t> created;
    std::optional<std::size_t> tempCreated;
    std::optional<std::size_t> tempRemoved;
    for (std::size_t i = 0; i < good.log.size(); ++i) {
        const Operation& op = good.log[i];
        if (op.kind == OperationKind::Create && op.name == s.names.output) created = i;
        if (op.kind == OperationKind::CreateNew && op.name == s.names.temp) tempCreated = i;
        if (op.kind == OperationKind::Remove && op.name == s.names.temp) tempRemoved = i;
    }
    if (s.config.dibcom) {
        ASSERT_TRUE(tempCreated && tempRemoved && *tempCreated + 1 < *tempRemoved)
            << "the matrix must interrupt runs while the temporary file exists";
    }

    for (std::size_t k = 0; k < good.log.size(); ++k) {
        SCOPED_TRACE("Ctrl-C before " + describe(good, k));
        FakeHost host = s.host();
        host.breakAt = k;
        EXPECT_EQ(s.run(host), 255);
        EXPECT_EQ(host.console(), consoleBefore(good, k));
        EXPECT_EQ(host.operations.size(), k) << "operations after the interruption";
        EXPECT_EQ(host.breakHandlingRestored, 1);

        std::optional<Bytes> output;
        if (created && *created < k) output = contentAfter(good, s.names.output, k, false, 0, false);
        expectFiles(host, s, output, std::nullopt);
    }
}

std::string matrixName(const ::testing::TestParamInfo<FaultMatrix::ParamType>& info) {
    return std::string(std::get<0>(info.param).label) + "_" + faultKindName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(kConfigs),
                                            ::testing::Values(FaultKind::DosError, FaultKind::ShortTransfer,
                                                              FaultKind::CriticalError)),
                         matrixName);

std::string configName(const ::testing::TestParamInfo<RunConfig>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Runs, CtrlCMatrix, ::testing::ValuesIn(kConfigs), configName);

}  // namespace
}  // namespace lumacoil
