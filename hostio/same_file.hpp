// Whether two names given for outputs are one file, however they are spelled.
//
// An output may not exist yet, so its own device and inode cannot be asked. What a name
// resolves to is its folder (which must exist for the file to be written) and its last part:
// "X.COM", "./X.COM" and "../d/X.COM" run from d/ are one file because their folders are one
// folder (the same device and inode) and their last parts are equal. Two names that lead to
// one existing file (hard links, links followed) are one file too.
#pragma once

#include <string>

namespace lumacoil::hostio {

// True when both names are, or would be, the same file.
[[nodiscard]] bool nameOneFile(const std::string& first, const std::string& second);

}  // namespace lumacoil::hostio
