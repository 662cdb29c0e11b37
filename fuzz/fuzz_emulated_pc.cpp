// Arbitrary bytes run as a .COM program on the emulated PC, with a small budget, the way
// comshot runs them: in a child process. Whatever the program does, the run ends with a
// verdict (the engine's own faults, which some programs reach while Unicorn translates them,
// included); what it reports is bounded; a screen is kept (and so would be written as a PNG)
// only when the program waited for a key; and nothing outside the emulator is touched: the
// run happens in an empty directory that must stay so.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_checks.hpp"
#include "pc/emulated_pc.hpp"
#include "pc/isolated_run.hpp"

namespace {

namespace pc = lumacoil::pc;
using lumacoil::fuzzing::require;

// An empty directory of its own, made once; each run happens inside it, so that any file a
// run could create would show. (libFuzzer's own files are named relative to where it started,
// so the run goes back there afterwards.)
const std::string& emptyDirectory() {
    static const std::string path = [] {
        char pattern[] = "/tmp/lumacoil-fuzz-pc-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        require(made != nullptr, "no scratch directory");
        // Empty, as every run must leave it, so it goes at the end.
        std::atexit([] { ::rmdir(emptyDirectory().c_str()); });
        return std::string(made);
    }();
    return path;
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
    const pc::RunResult result = pc::runViewerIsolated(std::span(data, size), limits, childLimits);
    require(::fchdir(startDirectory()) == 0, "cannot go back to the start directory");

    const std::string why = pc::whyNotViewer(result);
    require(result.ending != pc::Ending::EngineError, "the engine refused: " + result.diagnosis);
    require(result.ending != pc::Ending::EmulatorFailed ||
                result.diagnosis.starts_with("the emulator failed"),
            "an engine fault without its diagnosis");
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
