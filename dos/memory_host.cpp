/*
 * Keeps a run's files, console output and memory pool inside the process. File contents are stored
 * by name, while an open handle holds just a name and a position. Reads and writes look the
 * content up by that name each time, so two handles on one file share its bytes but move
 * independently.
 */
#include "dos/memory_host.hpp"

#include <algorithm>

#include "dos/command_line.hpp"

namespace lumacoil::dos {

// The pool works inside the arena's bytes, so arena_ must be declared before pool_ to be
// initialised first.
MemoryHost::MemoryHost(int argc, const char* const* argv)
    : commandTail_(joinCommandTail(argc, argv)), arena_(new std::uint8_t[kPoolSize]),
      pool_(std::span(arena_.get(), kPoolSize)) {}

void MemoryHost::putFile(const std::string& name, std::vector<std::uint8_t> content) {
    files_[name] = std::move(content);
}

// Returns a copy; a name that does not exist gives the same empty vector as an empty file.
std::vector<std::uint8_t> MemoryHost::file(const std::string& name) const {
    const auto found = files_.find(name);
    return found == files_.end() ? std::vector<std::uint8_t>{} : found->second;
}

ErrorNumber MemoryHost::openAt(const std::string& name, FileHandle& handle) {
    // The counter moves on with each open, so a closed handle's number is not handed out again
    // here and later use of it gives kInvalidHandle.
    handle = nextHandle_++;
    open_[handle] = OpenFile{name, 0};
    return kNoError;
}

ErrorNumber MemoryHost::openExisting(const std::string& name, FileHandle& handle) {
    handle = kNoFile;
    if (!files_.contains(name)) return kFileNotFound;
    return openAt(name, handle);
}

ErrorNumber MemoryHost::create(const std::string& name, FileHandle& handle) {
    // Indexing adds the name if it is new, and clear() empties a file that already has it.
    files_[name].clear();
    return openAt(name, handle);
}

ErrorNumber MemoryHost::createNew(const std::string& name, FileHandle& handle) {
    handle = kNoFile;
    if (files_.contains(name)) return kFileExists;
    files_[name];
    return openAt(name, handle);
}

Transfer MemoryHost::read(FileHandle handle, std::span<std::uint8_t> into) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return {kInvalidHandle, 0};
    const std::vector<std::uint8_t>& content = files_[found->second.name];
    // The position can lie past the end once create() has emptied the file; without this limit the
    // subtraction below would wrap around.
    const std::size_t start = std::min(found->second.position, content.size());
    // With 10 bytes stored and the position at 8, a request for 4 moves 2 and still reports no
    // error, so the caller must compare the count.
    const std::size_t moved = std::min(into.size(), content.size() - start);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), moved, into.begin());
    found->second.position = start + moved;
    return {kNoError, moved};
}

Transfer MemoryHost::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
    const auto found = open_.find(handle);
    if (found == open_.end()) return {kInvalidHandle, 0};
    std::vector<std::uint8_t>& content = files_[found->second.name];
    const std::size_t end = found->second.position + bytes.size();
    // The file grows only when the write passes its end; overwriting in the middle keeps the bytes
    // behind it.
    if (content.size() < end) content.resize(end);
    std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(found->second.position));
    found->second.position = end;
    return {kNoError, bytes.size()};
}

ErrorNumber MemoryHost::close(FileHandle handle) { return open_.erase(handle) == 1 ? kNoError : kInvalidHandle; }

ErrorNumber MemoryHost::remove(const std::string& name) { return files_.erase(name) == 1 ? kNoError : kFileNotFound; }

// Names are compared as exact strings, and a name without a file is not the same file even as
// itself.
bool MemoryHost::sameFile(const std::string& first, const std::string& second) {
    return first == second && files_.contains(first);
}

ErrorNumber MemoryHost::writeConsole(std::span<const std::uint8_t> bytes) {
    console_.insert(console_.end(), bytes.begin(), bytes.end());
    return kNoError;
}

}  // namespace lumacoil::dos
