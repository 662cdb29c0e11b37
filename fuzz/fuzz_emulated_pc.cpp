// Arbitrary bytes run as a .COM program on the emulated PC, with a small budget. Whatever the
// program does, the run ends with a verdict; what it reports is bounded; a screen is captured
// (and so would be written as a PNG) only when the program waited for a key; and nothing
// outside the emulator is touched: the run happens in an empty directory that must stay so.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_checks.hpp"
#include "pc/emulated_pc.hpp"

namespace {

namespace pc = lumacoil::pc;
using lumacoil::fuzzing::require;

// An empty directory of its own, made once and entered, so that any file a run could create
// would show.
const std::string& emptyDirectory() {
    static const std::string path = [] {
        char pattern[] = "/tmp/lumacoil-fuzz-pc-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        require(made != nullptr, "no scratch directory");
        require(::chdir(made) == 0, "cannot enter the scratch directory");
        // Empty, as every run must leave it, so it goes at the end.
        std::atexit([] { ::rmdir(emptyDirectory().c_str()); });
        return std::string(made);
    }();
    return path;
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
    const pc::RunResult result = pc::runViewer(std::span(data, size), limits);

    const std::string why = pc::whyNotViewer(result);
    require(result.ending != pc::Ending::EngineError, "the engine refused: " + result.diagnosis);
    require(result.ending == pc::Ending::Exited || !result.diagnosis.empty(),
            "an ending without a diagnosis");
    require(why.size() < 512, "a diagnosis of " + std::to_string(why.size()) + " characters");
    require(result.videoModes.size() <= pc::kMaxModeRuns, "an unbounded record of mode sets");
    require(pc::describeVideoModes(result).size() < 512, "an unbounded description of modes");
    require(result.ending == pc::Ending::Exited || result.returnCode == 0,
            "a return code without INT 21h/4Ch");
    require(result.keyWaits > 0 || result.modesBeforeKeyWait == 0,
            "a key-wait record without a key wait");
    require(result.screen.size() == pc::kScreenBytes, "a screen of the wrong size");
    require(!result.instructionsExecuted || result.counting == pc::Counting::ByBlock,
            "a count that was not made by block");
    require(isEmpty(directory), "the program touched the host's files");
    return 0;
}
