// A folder of one test's own for every file the test writes, and every file a program it runs
// writes, under $TMPDIR; removed with everything in it when the test ends, so that tests run
// at once never share a file and a run leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumacoil::testing {

class TempDir {
public:
    // Named after the running test (when there is one), so that a folder left by a test that
    // was killed says whose it is.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder the test works in: it holds only what the test and its programs put there.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // A file of this test's own outside path(), for what must not be among the files a test
    // looks at: the console of a program run in path(), a report sent elsewhere.
    std::filesystem::path beside(const std::string& name) const { return root_ / name; }

    void write(const std::string& name, std::string_view content) const;
    std::string read(const std::string& name) const;
    std::vector<std::string> names() const;  // of path(), sorted
    void empty() const;                      // removes everything in path()

private:
    std::filesystem::path root_;  // holds path_ and the files beside it
    std::filesystem::path path_;
};

}  // namespace lumacoil::testing
