#include "tests/support/programs.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

ProgramOutcome ScratchDirectory::runWithClosed(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::vector<int>& closed) const {
    const fs::path out = path_.string() + ".console";
    const std::string binary = LUMACOIL_BIN_DIR "/" + program;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto isClosed = [&closed](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + program);
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int console = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (console < 0 || chdir(path_.c_str()) != 0) _exit(121);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (isClosed(fd)) {
                ::close(fd);
            } else if (fd != STDIN_FILENO && dup2(console, fd) < 0) {
                _exit(122);
            }
        }
        execv(binary.c_str(), argv.data());
        _exit(123);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.console = readFile(out);
    fs::remove(out);
    return outcome;
}

}  // namespace lumacoil::testing
