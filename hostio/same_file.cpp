#include "hostio/same_file.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "hostio/file_kind.hpp"

namespace lumacoil::hostio {

namespace {

// The folder a name's file is in, by device and inode, and the file's name in it.
struct ResolvedName {
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::string name;
};

// Nothing for a name whose folder does not exist or whose last part names no entry of its
// own ("..", "dir/"): those are compared as spelled.
std::optional<ResolvedName> resolve(const std::string& path) {
    const std::filesystem::path spelled(path);
    const std::string name = spelled.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::filesystem::path folder = spelled.has_parent_path() ? spelled.parent_path() : std::filesystem::path(".");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return ResolvedName{info.st_dev, info.st_ino, name};
}

}  // namespace

bool nameOneFile(const std::string& first, const std::string& second) {
    if (std::filesystem::path(first).lexically_normal() == std::filesystem::path(second).lexically_normal()) return true;
    if (sameExistingFile(first, second)) return true;
    const auto a = resolve(first);
    const auto b = resolve(second);
    return a && b && a->folderDevice == b->folderDevice && a->folderInode == b->folderInode && a->name == b->name;
}

}  // namespace lumacoil::hostio
