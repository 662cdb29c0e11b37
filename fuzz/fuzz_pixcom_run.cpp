// PIXCOM's whole run on the fake host, on a fuzzed raw image file (and, from the input's first
// bytes, "/D", the console kind and one injected fault; see fuzz_run_input.hpp).
//
// Without a fault the outcome is known from the file alone: shorter than 64,768 bytes is
// "Invalid file size." and exit code 3; anything else is a success whose executable must give
// back the file's palette and pixels. With a fault, whatever the run ends with, the input is
// never changed, and a run that reports success must have written a correct executable.
#include <array>
#include <set>
#include <string>

#include "core/run_sequence.hpp"
#include "fuzz/fuzz_checks.hpp"
#include "fuzz/fuzz_run_input.hpp"
#include "profiles/pixcom_profile.hpp"

namespace {

using namespace lumacoil;
using fuzzing::require;

constexpr const char* kSuccessText = "Embedded viewer has been successfully integrated.";
constexpr std::size_t kRawImageBytes = 768 + 64'000;

std::size_t usedColours(std::span<const std::uint8_t> pixels) {
    std::array<bool, 256> used{};
    for (const std::uint8_t p : pixels) used[p] = true;
    std::size_t count = 0;
    for (const bool u : used) count += u ? 1 : 0;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::parseRunInput(data, size);
    if (!input) return 0;
    testing::FakeHost host = fuzzing::hostFor(*input, "PIC.RAW");
    const int exitCode = runTool(kPixcomProfile, host);
    const std::string console = host.console();

    require(host.hasFile("PIC.RAW") && host.file("PIC.RAW") == input->file, "the input was modified");
    if (!input->fault) {
        if (input->file.size() < kRawImageBytes) {
            require(exitCode == 3, "a short file gave exit code " + std::to_string(exitCode));
            require(console.ends_with("Invalid file size.\r\n"), "a short file's message");
            require(host.names() == std::set<std::string>{"PIC.RAW"}, "a short file left a file");
            return 0;
        }
        require(exitCode == 0, "a full file gave exit code " + std::to_string(exitCode));
    }
    if (exitCode != 0 && console.find(kSuccessText) == std::string::npos) return 0;

    // A success line, or exit code 0: the executable must be whole and right.
    const std::span<const std::uint8_t> file(input->file);
    const auto palette = file.subspan(0, 768);
    const auto pixels = file.subspan(768, 64'000);
    const std::size_t used = usedColours(pixels);
    const bool compressed = !input->uncompressed && used < 256;
    require(console.find("Number of color(s) used:   " + std::to_string(used) + "\r\n") != std::string::npos,
            "the used count");
    require(console.find(std::string("Compression: ") + (compressed ? "Yes" : "No")) != std::string::npos,
            "the compression word");
    require(host.hasFile("PIC.COM"), "success without an output");
    fuzzing::checkExecutable(host.file("PIC.COM"), compressed, pixels, palette);
    return 0;
}
