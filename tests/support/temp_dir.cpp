#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tests/support/programs.hpp"

namespace lumacoil::testing {

namespace fs = std::filesystem;

namespace {

// The running test's name as a file name: letters, digits and dots, cut short so that a path
// inside stays well within the 108 bytes of a socket's name (tmux's, in one test).
std::string testNameForAFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? test->name() : "test";
    for (char& c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '.';
    return name.substr(0, 24);
}

}  // namespace

TempDir::TempDir() {
    // temp_directory_path() is $TMPDIR, or the system's folder where it is not set.
    std::string pattern = (fs::temp_directory_path() / ("lumacoil-" + testNameForAFolder() + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + pattern);
    root_ = pattern;
    path_ = root_ / "work";
    fs::create_directory(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void TempDir::write(const std::string& name, std::string_view content) const { writeFile(path_ / name, content); }

std::string TempDir::read(const std::string& name) const { return readFile(path_ / name); }

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

void TempDir::empty() const {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

}  // namespace lumacoil::testing
