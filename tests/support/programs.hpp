// Running the real programs in a scratch directory, as a user would, and the files around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace lumacoil::testing {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// A file of the project's samples/ folder, as text or as bytes.
std::string sampleFile(const std::string& name);
std::vector<std::uint8_t> sampleBytes(const std::string& name);

// Whether strace can trace a program here, for the tests that have it send a signal at a
// system call of their choosing (a container may forbid tracing).
[[nodiscard]] bool straceCanTrace();

// The four banner lines a tool prints first, CR LF included.
std::string bannerFor(std::string_view title);

struct ProgramOutcome {
    int exitCode = -1;     // -1 when the program did not exit normally
    std::string console;   // standard output and standard error, as bytes
};

// A TempDir in which the real programs run, as a user would run them.
class ScratchDirectory : public TempDir {
public:
    // Runs build/bin/<program> with `arguments` split by the shell, in this directory, with
    // its output redirected to a file beside it (so the console is not a character device).
    ProgramOutcome run(const std::string& program, const std::string& arguments) const;
    // Runs build/bin/<program> with `arguments` as they are (no shell) in this directory, with
    // the standard descriptors in `closed` (0, 1, 2) closed when it starts. Standard output and
    // standard error, where open, go to a file beside the directory as with run().
    ProgramOutcome runWithClosed(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<int>& closed) const;
};

}  // namespace lumacoil::testing
