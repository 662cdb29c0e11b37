// How comshot writes its files: never over an existing file without --force, never over
// anything but a regular file, and never half: each output is written under a temporary name
// in its own directory and renamed to its name only when it is complete.
#pragma once

#include <string>

namespace lumacoil::comshot {

enum class OutputCheck {
    Free,        // nothing of that name yet
    Replaceable, // a regular file, and replacing was asked for
    Exists,      // a file of that name, and replacing was not asked for
    NotAFile,    // a directory, a device, ...: never replaced
};

OutputCheck checkOutput(const std::string& path, bool replace);

// One output on its way: a temporary file beside `path`, renamed into place by commit().
// Whatever was not committed is removed when the object goes, and also when comshot is
// interrupted (SIGINT, SIGTERM, SIGHUP) while it writes: comshot then ends by that signal.
class PendingOutput {
public:
    PendingOutput(std::string path, bool replace) : path_(std::move(path)), replace_(replace) {}
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Creates the temporary file (empty); false with `error` set when it cannot.
    bool begin(std::string& error);
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }
    // Moves the complete temporary file to its name. Without `replace`, a file that appeared
    // there in the meantime is left alone and this fails.
    bool commit(std::string& error);

private:
    std::string path_;
    bool replace_;
    std::string temporary_;
    bool committed_ = false;
    int slot_ = -1;  // in the list that a signal's handler removes, while pending
};

}  // namespace lumacoil::comshot
