// Running the real programs in a scratch directory, as a user would, and the files around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumacoil::testing {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view content);
// A file of the project's samples/ folder, as text or as bytes.
std::string sampleFile(const std::string& name);
std::vector<std::uint8_t> sampleBytes(const std::string& name);

// The four banner lines a tool prints first, CR LF included.
std::string bannerFor(std::string_view title);

struct ProgramOutcome {
    int exitCode = -1;     // -1 when the program did not exit normally
    std::string console;   // standard output and standard error, as bytes
};

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, std::string_view content) const;
    std::string read(const std::string& name) const;
    std::vector<std::string> names() const;  // sorted
    void empty() const;                      // removes everything in it

    // Runs build/bin/<program> with `arguments` split by the shell, in this directory, with
    // its output redirected to a file outside it (so the console is not a character device).
    ProgramOutcome run(const std::string& program, const std::string& arguments) const;
    // Runs build/bin/<program> with `arguments` as they are (no shell) in this directory, with
    // the standard descriptors in `closed` (0, 1, 2) closed when it starts. Standard output and
    // standard error, where open, go to a file outside the directory as with run().
    ProgramOutcome runWithClosed(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<int>& closed) const;

private:
    std::filesystem::path path_;
};

}  // namespace lumacoil::testing
