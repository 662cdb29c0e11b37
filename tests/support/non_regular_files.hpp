// Files that are not regular files, made by a test where a tool must refuse them.
#pragma once

#include <filesystem>

namespace lumacoil::testing {

// Binds a Unix socket at `path` and leaves its file there; false when that cannot be done here
// (a path too long for a socket's address, for one).
bool makeSocketFile(const std::filesystem::path& path);

}  // namespace lumacoil::testing
