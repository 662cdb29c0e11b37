/*
 * Starts real programs inside a test's scratch directory and brings back their exit code and
 * console bytes, with helpers that move whole files to and from memory. Both ways of running send
 * output to the same file beside the working directory, wait for the child, then read that file
 * and delete it, so two runs in one directory must not overlap.
 */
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

// A file that cannot be opened gives an empty string, the same as an empty file; binary mode keeps
// CR LF as it is.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    writeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string sampleFile(const std::string& name) {
    return readFile(fs::path(LUMACOIL_SOURCE_DIR) / "samples" / name);
}

std::vector<std::uint8_t> sampleBytes(const std::string& name) {
    return readBytes(fs::path(LUMACOIL_SOURCE_DIR) / "samples" / name);
}

bool straceCanTrace() { return std::system("strace -o /dev/null true > /dev/null 2>&1") == 0; }

std::string bannerFor(std::string_view title) {
    return std::string(title) + "\r\n" + std::string(kVersionLine) + "\r\n" + std::string(kCreditLine) +
           "\r\n\r\n";
}

ProgramOutcome ScratchDirectory::run(const std::string& program, const std::string& arguments) const {
    const fs::path out = beside("console");
    // The order of redirections matters: 2>&1 comes last so that standard error follows standard
    // output into the file.
    const std::string command = "cd '" + path().string() + "' && '" LUMACOIL_BIN_DIR "/" + program + "' " +
                                arguments + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ProgramOutcome outcome;
    // The status is in wait() form, not the exit code itself: on Linux, exit code 3 arrives as
    // 768.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.console = readFile(out);
    fs::remove(out);
    return outcome;
}

ProgramOutcome ScratchDirectory::runWithClosed(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::vector<int>& closed) const {
    const fs::path out = beside("console");
    const std::string binary = LUMACOIL_BIN_DIR "/" + program;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Built before the fork, since allocating in the child is not async-signal-safe. The pointers
    // lead into words, which must stay unchanged until execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto isClosed = [&closed](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + program);
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int console = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Codes 121 to 123 mean the setup failed, and the caller sees them as the program's own
        // exit code. _exit leaves stdio buffers copied from the parent unflushed.
        if (console < 0 || chdir(path().c_str()) != 0) _exit(121);
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if (isClosed(fd)) {
                ::close(fd);
            } else if (fd != STDIN_FILENO && dup2(console, fd) < 0) {
                _exit(122);
            }
        }
        // O_CLOEXEC closes console here, while the dup2 copies on 1 and 2 stay open.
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
