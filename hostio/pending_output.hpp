// Whole-file output: a file appears under its name complete, or not at all.
//
// The bytes go to a temporary file beside the output (".NAME.XXXXXX" in the same directory,
// so that the rename stays within one file system), which is synced to the disk and then
// renamed onto the output's name. A failure on the way (a full disk, an interruption) leaves
// the output as it was and removes the temporary file; so does a signal, through the prepared
// name (cleanup/prepared_name.hpp), once the program takes its interruptions in one place
// (cleanup/interruptions.hpp). A name too long to take 8 more characters gets a temporary
// name cut short to fit: any name the file system accepts can be an output.
//
// Without `replace`, an existing output is never touched: the final step is a rename that
// refuses to replace, decided by the file system itself, so a file that appears meanwhile
// stays too. With `replace`, a regular file (or a link, which is replaced itself, never its
// target) is replaced; a FIFO, a device or a socket never is: renaming onto /dev/null would
// take the device away from every program on the machine.
//
// The file gets the mode that creating it under its own name would give: 0666 less the umask.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hostio/host_error.hpp"
#include "hostio/cleanup/prepared_name.hpp"

namespace lumacoil::hostio {

enum class Replacing : std::uint8_t { Never, RegularFiles };

class PendingOutput {
public:
    PendingOutput(std::string target, Replacing replacing);
    ~PendingOutput();  // removes the temporary file unless committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Refuses an output that may not be replaced, then makes the temporary file, empty, and
    // publishes its name for the cleanup on interruption.
    [[nodiscard]] HostError begin();
    // The temporary file, for a writer that opens it by name; write() is the other way in.
    [[nodiscard]] const std::string& temporaryPath() const { return temporary_; }
    [[nodiscard]] const std::string& target() const { return target_; }

    // Appends `bytes` to the temporary file.
    [[nodiscard]] HostError write(std::span<const std::uint8_t> bytes);
    // Syncs and closes the temporary file and moves it onto the output's name.
    [[nodiscard]] HostError commit();

private:
    void discard();

    std::string target_;
    Replacing replacing_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    PreparedName prepared_;
};

// The whole of `bytes` as the file `target`, by a PendingOutput.
[[nodiscard]] HostError writeWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                                       Replacing replacing);

}  // namespace lumacoil::hostio
