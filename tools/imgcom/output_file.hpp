// Writing an output file whole or not at all.
//
// The bytes go to a temporary file in the target's own directory, which is then renamed onto
// the target: a failure on the way (a full disk, an interruption) leaves the target as it was
// and removes the temporary file. Without `replace`, an existing target is never touched: the
// final step is a rename that refuses to replace, so even a file that appears meanwhile stays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace lumacoil::imgcom {

// Makes Ctrl-C, SIGTERM and SIGHUP remove a temporary file being written before they end the
// program, and turns a file size limit into a write error (SIGXFSZ ignored). Called at the
// start, before libvips, and again by writeWholeFile; doing it twice changes nothing.
void guardOutputFiles();

// True when written; otherwise `error` says why ("exists (use --force to replace it)", or the
// system's reason).
bool writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    bool replace, std::string& error);

// True when both names lead to the same existing file.
bool sameExistingFile(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace lumacoil::imgcom
