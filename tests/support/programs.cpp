#include "tests/support/programs.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/run_sequence.hpp"

namespace lumacoil::testing {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string sampleFile(const std::string& name) {
    return readFile(fs::path(LUMACOIL_SOURCE_DIR) / "samples" / name);
}

std::vector<std::uint8_t> sampleBytes(const std::string& name) {
    const std::string text = sampleFile(name);
    return {text.begin(), text.end()};
}

std::string bannerFor(std::string_view title) {
    return std::string(title) + "\r\n" + std::string(kVersionLine) + "\r\n" + std::string(kCreditLine) +
           "\r\n\r\n";
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/lumacoil-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::remove(path_.string() + ".console", ignored);
}

void ScratchDirectory::write(const std::string& name, std::string_view content) const {
    writeFile(path_ / name, content);
}

std::string ScratchDirectory::read(const std::string& name) const { return readFile(path_ / name); }

std::vector<std::string> ScratchDirectory::names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

void ScratchDirectory::empty() const {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

ProgramOutcome ScratchDirectory::run(const std::string& program, const std::string& arguments) const {
    const fs::path out = path_.string() + ".console";
    const std::string command = "cd '" + path_.string() + "' && '" LUMACOIL_BIN_DIR "/" + program + "' " +
                                arguments + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.console = readFile(out);
    fs::remove(out);
    return outcome;
}

}  // namespace lumacoil::testing
