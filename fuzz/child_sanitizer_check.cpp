// In the fuzz build, an error that a sanitizer finds in the emulation's child process must not
// vanish with the child: its report reaches the caller's standard error and the run says so,
// which the emulation fuzz target fails on. This child reads memory it has freed.
#include <cstdio>
#include <string>

#include "pc/isolated_run.hpp"

int main() {
    namespace pc = lumacoil::pc;
    const pc::RunResult result = pc::detail::runInChild(
        [](volatile pc::RunProgress*) -> pc::RunResult {
            volatile char* freed = new char[16]{'x'};
            delete[] freed;
            pc::RunResult read;
            read.returnCode = static_cast<std::uint8_t>(freed[0]);
            return read;
        },
        {});
    if (result.ending == pc::Ending::EmulatorFailed &&
        result.diagnosis.find(pc::kSanitizerReportInChild) != std::string::npos) {
        std::printf("child_sanitizer_check: the child's report failed its run: %s\n",
                    result.diagnosis.c_str());
        return 0;
    }
    std::fprintf(stderr, "child_sanitizer_check: the child's sanitizer report was lost: %s\n",
                 result.diagnosis.c_str());
    return 1;
}
