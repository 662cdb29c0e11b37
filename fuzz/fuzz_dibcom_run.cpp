// DIBCOM's whole run on the fake host, on a fuzzed BMP file (and, from the input's first
// bytes, "/D", the console kind and one injected fault; see fuzz_run_input.hpp).
//
// Without a fault the outcome follows from the file's bytes, judged here from the BMP layout
// that DIBCOM accepts (bmp/bmp_import.hpp): a file too short for a block is the stop with
// error 100 at that block's read, a wrong signature 132, another layout 129, else a success
// whose executable must show the BMP's pixels top row first in its colour table's colours.
// With a fault: the BMP is never changed, nothing but the BMP, the executable and the
// temporary file is ever on the disk, and a run that reports success wrote a correct
// executable.
#include <array>
#include <cctype>
#include <set>
#include <string>

#include "bmp/bmp_import.hpp"
#include "fuzz/fuzz_checks.hpp"
#include "fuzz/fuzz_run_input.hpp"
#include "profiles/dibcom_profile.hpp"

namespace {

using namespace lumacoil;
using fuzzing::require;

constexpr const char* kSuccessText = "Embedded viewer has been successfully integrated.";

std::uint32_t field32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct Expected {
    int exitCode;
    std::string lastLine;
    std::set<std::string> left;
};

Expected expectedWithoutFault(std::span<const std::uint8_t> bmp) {
    const std::set<std::string> stopped{"PIC.BMP", "PIC.TMP"};  // the empty temporary file stays
    const std::set<std::string> refused{"PIC.BMP"};
    if (bmp.size() < 54) return {100, "Runtime error 100 at 0003:0001.", stopped};
    if (bmp[0] != 'B' || bmp[1] != 'M') return {132, "Invalid BMP format.", refused};
    const bool layout = field32(bmp, 18) == 320 && field32(bmp, 22) == 200 && (bmp[28] | bmp[29] << 8) == 8 &&
                        field32(bmp, 30) == 0 && field32(bmp, 14) == 40 && field32(bmp, 10) == 1078;
    if (!layout) return {129, "The size of BMP must be 320x200 with 256 color depth.", refused};
    if (bmp.size() < 1078) return {100, "Runtime error 100 at 0003:0002.", stopped};
    if (bmp.size() < 65'078) return {100, "Runtime error 100 at 0003:0003.", stopped};
    return {0, "Executable file: PIC.COM", {"PIC.BMP", "PIC.COM"}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::parseRunInput(data, size);
    if (!input) return 0;
    testing::FakeHost host = fuzzing::hostFor(*input, "PIC.BMP");
    const int exitCode = runTool(kDibcomProfile, host);
    const std::string console = host.console();
    const std::span<const std::uint8_t> bmp(input->file);

    require(host.hasFile("PIC.BMP") && host.file("PIC.BMP") == input->file, "the BMP was modified");
    // An injected "file exists" (80) on the creation of PIC.TMP sends the conversion on to
    // the numbered names beside it (core/file_names.hpp).
    for (const std::string& name : host.names()) {
        const bool temporary = name == "PIC.TMP" || (name.size() == 7 && name.starts_with("PIC.T") &&
                                                     std::isdigit(static_cast<unsigned char>(name[5])) &&
                                                     std::isdigit(static_cast<unsigned char>(name[6])));
        require(name == "PIC.BMP" || name == "PIC.COM" || temporary, "a stray file " + name);
    }
    if (!input->fault) {
        const Expected expected = expectedWithoutFault(bmp);
        require(exitCode == expected.exitCode, "exit code " + std::to_string(exitCode) + ", expected " +
                                                   std::to_string(expected.exitCode));
        require(console.ends_with(expected.lastLine + "\r\n"), "last line, expected " + expected.lastLine);
        require(host.names() == expected.left, "the files left");
        if (expected.left.count("PIC.TMP") != 0) require(host.file("PIC.TMP").empty(), "a non-empty temporary file");
    }
    if (exitCode != 0 && console.find(kSuccessText) == std::string::npos) return 0;

    // A success line, or exit code 0: the executable must be whole and right.
    require(bmp.size() >= 65'078, "success on a short BMP");
    std::array<std::uint8_t, 768> palette{};
    for (std::size_t i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(bmp[54 + 4 * i + 2] >> 2);
        palette[3 * i + 1] = static_cast<std::uint8_t>(bmp[54 + 4 * i + 1] >> 2);
        palette[3 * i + 2] = static_cast<std::uint8_t>(bmp[54 + 4 * i] >> 2);
    }
    std::vector<std::uint8_t> pixels(64'000);
    std::array<bool, 256> used{};
    for (std::size_t row = 0; row < 200; ++row) {
        for (std::size_t x = 0; x < 320; ++x) {
            const std::uint8_t p = bmp[1078 + 320 * (199 - row) + x];
            pixels[320 * row + x] = p;
            used[p] = true;
        }
    }
    const bool allUsed = std::find(used.begin(), used.end(), false) == used.end();
    const bool compressed = !input->uncompressed && !allUsed;
    require(console.find(std::string("Compression: ") + (compressed ? "Yes" : "No")) != std::string::npos,
            "the compression word");
    require(host.hasFile("PIC.COM"), "success without an output");
    require(!host.hasFile("PIC.TMP"), "the temporary file stayed after a success");
    fuzzing::checkExecutable(host.file("PIC.COM"), compressed, pixels, palette);
    return 0;
}
