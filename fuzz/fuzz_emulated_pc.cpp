// Arbitrary bytes run as a .COM program on the emulated PC, with a small budget, the way
// comshot runs them: in a child process. Whatever the program does, the run ends with a
// verdict (the engine's own faults, which some programs reach while Unicorn translates them,
// included); what it reports is bounded; a screen is kept (and so would be written as a PNG)
// only when the program waited for a key; and nothing outside the emulator is touched: the
// run happens in an empty directory that must stay so.
//
// Of the engine's own faults, one is known and expected: Unicorn aborts ("tcg fatal error")
// while it translates a far JMP or CALL through a register, which comshot reports as the
// emulator's failure. Any other death of the child by a signal, and any report a sanitizer
// makes in it, fails the run.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"

namespace {

namespace pc = lumacoil::pc;
using lumacoil::fuzzing::require;

// An empty directory of its own under TMPDIR, made once; each run happens inside it, so that
// any file a run could create would show. (libFuzzer's own files are named relative to where
// it started, so the run goes back there afterwards.) Empty, as every run must leave it, it is
// removed when the process ends.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumacoil-fuzz-pc-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "no scratch directory");
        path_ = pattern;
    }
    ~ScratchDirectory() { ::rmdir(path_.c_str()); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& emptyDirectory() {
    static const ScratchDirectory directory;
    return directory.path();
}

// Whether the program holds a far JMP or CALL through a register (FF /5 or FF /3 with a
// register operand) anywhere in its bytes: what the engine is known to abort on.
bool holdsFarJumpThroughRegister(std::span<const std::uint8_t> program) {
    for (std::size_t at = 0; at + 1 < program.size(); ++at) {
        const std::uint8_t modrm = program[at + 1];
        const unsigned reg = (modrm >> 3) & 7U;
        if (program[at] == 0xFF && (modrm >> 6) == 3 && (reg == 3 || reg == 5)) return true;
    }
    return false;
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The engine's faults: the known abort is expected; a sanitizer's report in the child, or a
// death by any other signal, is news.
void checkEngineFault(const pc::RunResult& result, std::span<const std::uint8_t> program) {
    if (result.ending != pc::Ending::EmulatorFailed) return;
    require(result.diagnosis.starts_with("the emulator failed"), "an engine fault without its diagnosis");
    require(!contains(result.diagnosis, pc::kSanitizerReportInChild),
            "the emulation's child: " + result.diagnosis);
    if (!contains(result.diagnosis, "(killed by signal ")) return;  // a limit of the child's
    require(contains(result.diagnosis, "(killed by signal 6,") && holdsFarJumpThroughRegister(program),
            "an engine fault that is not the known abort: " + result.diagnosis);
}

// Where the fuzzer was started, to come back to.
int startDirectory() {
    static const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    return fd;
}

bool isEmpty(const std::string& path) {
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") empty = false;
    }
    ::closedir(directory);
    return empty;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& directory = emptyDirectory();
    pc::RunLimits limits;
    limits.maxBlocks = 20'000;
    limits.maxTime = std::chrono::milliseconds(200);
    limits.countInstructions = true;
    require(startDirectory() >= 0 && ::chdir(directory.c_str()) == 0, "cannot enter the scratch directory");
    pc::ChildLimits childLimits;
    childLimits.wallTime = std::chrono::milliseconds(2'000);
    const std::span program(data, size);
    const pc::RunResult result = pc::runViewerIsolated(program, limits, childLimits);
    require(::fchdir(startDirectory()) == 0, "cannot go back to the start directory");

    const std::string why = pc::whyNotViewer(result);
    require(result.ending != pc::Ending::EngineError, "the engine refused: " + result.diagnosis);
    checkEngineFault(result, program);
    require(result.ending == pc::Ending::Exited || !result.diagnosis.empty(),
            "an ending without a diagnosis");
    require(why.size() < 512, "a diagnosis of " + std::to_string(why.size()) + " characters");
    require(result.videoModes.size() <= pc::kMaxModeRuns, "an unbounded record of mode sets");
    require(pc::describeVideoModes(result).size() < 512, "an unbounded description of modes");
    require(result.ending == pc::Ending::Exited || result.returnCode == 0,
            "a return code without INT 21h/4Ch");
    require(result.keyWaits > 0 || result.modesBeforeKeyWait == 0,
            "a key-wait record without a key wait");
    // comshot writes a PNG only for a screen shown at a key wait; without one, the screen is
    // only what the run left, which is never written.
    require(result.keyWaits > 0 || !pc::behavedAsViewer(result), "a viewer that showed nothing");
    require(result.screen.size() == pc::kScreenBytes, "a screen of the wrong size");
    require(!result.instructionsExecuted || result.counting == pc::Counting::ByBlock,
            "a count that was not made by block");
    require(isEmpty(directory), "the program touched the host's files");
    return 0;
}
