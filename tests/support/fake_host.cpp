/*
 * Plays the host for a tool run inside the test process, with files, links, handles and console
 * held in maps and vectors. Each file or console operation first goes through begin, which numbers
 * and logs it and returns the fault planned for that number. A planned error ends the call before
 * anything changes, except in close. Opening follows links, and the handle then keeps the resolved
 * name and a position for read and write; create, createNew and remove act on the name as given.
 * Break polls use the same numbering.
 */
#include "tests/support/fake_host.hpp"

#include <algorithm>
#include <stdexcept>

namespace lumacoil::testing {

using dos::ErrorNumber;
using dos::FileHandle;
using dos::Transfer;

const char* operationKindName(OperationKind kind) {
    // Without a default label a compiler can warn when a new kind is not handled; a value outside
    // the enumeration falls through to the question mark.
    switch (kind) {
        case OperationKind::Open: return "open";
        case OperationKind::Create: return "create";
        case OperationKind::CreateNew: return "create-new";
        case OperationKind::Read: return "read";
        case OperationKind::Write: return "write";
        case OperationKind::Close: return "close";
        case OperationKind::Remove: return "remove";
        case OperationKind::Console: return "console";
    }
    return "?";
}

// The pool works inside the arena, so the arena must exist first. The order of the members in the
// class ensures that, not the order written here.
FakeHost::FakeHost(std::string tail, std::size_t poolSize)
    : tail_(std::move(tail)), arena_(poolSize), pool_(arena_) {}

// Setup calls are not logged, so they do not shift the operation numbers. The name is used as it
// stands, without following a link.
void FakeHost::putFile(const std::string& name, Bytes content) { files_[name] = std::move(content); }
void FakeHost::putDirectory(const std::string& name) { directories_.insert(name); }
// The name is resolved now, not when the file is used, so links have to be put in place before
// this call.
void FakeHost::putReadOnly(const std::string& name) { readOnly_.insert(resolve(name)); }
void FakeHost::putLink(const std::string& name, const std::string& target) { links_[name] = target; }

bool FakeHost::hasFile(const std::string& name) const { return files_.count(resolve(name)) != 0; }

const Bytes& FakeHost::file(const std::string& name) const {
    const auto found = files_.find(resolve(name));
    // Indexing the map would quietly add an empty file, so a missing name throws instead.
    if (found == files_.end()) throw std::out_of_range("no file " + name);
    return found->second;
}

std::set<std::string> FakeHost::names() const {
    std::set<std::string> all(directories_);
    for (const auto& [name, content] : files_) all.insert(name);
    for (const auto& [name, target] : links_) all.insert(name);
    return all;
}

std::size_t FakeHost::openFileCount() const { return handles_.size(); }

std::string FakeHost::resolve(const std::string& name) const {
    std::string current = name;
    // Eight steps at most, so links that form a circle cannot hang a test; the name reached by
    // then is returned.
    for (int depth = 0; depth < 8; ++depth) {
        const auto link = links_.find(current);
        if (link == links_.end()) return current;
        current = link->second;
    }
    return current;
}

std::optional<Fault> FakeHost::begin(OperationKind kind, const std::string& name, std::size_t size) {
    const std::size_t index = operations.size();
    operations.push_back(Operation{kind, name, size});
    // The log only grows, so a planned fault strikes at most once.
    if (fault && fault->at == index) return fault;
    return std::nullopt;
}

bool FakeHost::breakRequested() {
    // Polled once before every operation: the poll before operation k is the k-th poll.
    const std::size_t poll = operations.size();
    ++breakPolls_;
    if (!breakAt || *breakAt != poll) return false;
    // What the real host's signal handler does before the process ends.
    if (temporary_) files_.erase(*temporary_);
    temporary_.reset();
    return true;
}

FileHandle FakeHost::addHandle(const std::string& name) {
    // Numbers start at 5 because DOS reserves 0 to 4 for the standard handles. They are not
    // reused, so a closed handle stays invalid.
    const FileHandle handle = nextHandle_++;
    handles_[handle] = OpenFile{name, 0};
    return handle;
}

ErrorNumber FakeHost::openExisting(const std::string& name, FileHandle& handle) {
    // Set before anything can fail, so the caller never keeps an old handle after an error.
    handle = dos::kNoFile;
    if (const auto f = begin(OperationKind::Open, name); f && f->error) return f->error;
    const std::string target = resolve(name);
    if (directories_.count(target)) return dos::kAccessDenied;
    // A link whose target does not exist ends here as well.
    if (!files_.count(target)) return dos::kFileNotFound;
    if (readOnly_.count(target)) return dos::kAccessDenied;
    handle = addHandle(target);
    return dos::kNoError;
}

ErrorNumber FakeHost::create(const std::string& name, FileHandle& handle) {
    handle = dos::kNoFile;
    if (const auto f = begin(OperationKind::Create, name); f && f->error) return f->error;
    // Replaced by name: a link goes as a link, and its target is left as it was.
    if (directories_.count(name) || readOnly_.count(name)) return dos::kAccessDenied;
    // The link must go first, or later lookups of this name would still lead to its old target.
    links_.erase(name);
    files_[name].clear();
    handle = addHandle(name);
    return dos::kNoError;
}

ErrorNumber FakeHost::createNew(const std::string& name, FileHandle& handle) {
    handle = dos::kNoFile;
    if (const auto f = begin(OperationKind::CreateNew, name); f && f->error) return f->error;
    // Even a link without a target blocks the name, since nothing that exists may be replaced.
    if (files_.count(name) || directories_.count(name) || links_.count(name)) return dos::kFileExists;
    files_[name].clear();
    // Remembered so that a later break can delete it, as the real host would.
    temporary_ = name;
    handle = addHandle(name);
    return dos::kNoError;
}

Transfer FakeHost::read(FileHandle handle, std::span<std::uint8_t> into) {
    const auto open = handles_.find(handle);
    // The call is logged even for an unknown handle, with an empty name, so the numbering holds.
    const auto f = begin(OperationKind::Read, open == handles_.end() ? "" : open->second.name, into.size());
    if (f && f->error) return Transfer{f->error, 0};
    if (open == handles_.end()) return Transfer{dos::kInvalidHandle, 0};
    const Bytes& content = files_[open->second.name];
    // At the end of the file this is 0, and the read succeeds with no bytes. With 64,769 bytes and
    // position 64,768 it is 1.
    const std::size_t available = content.size() - std::min(content.size(), open->second.position);
    std::size_t count = std::min(available, into.size());
    // Half of what was asked, not of what is left: asking for 10 with 3 available still gives 3.
    if (f && f->shortTransfer) count = std::min(count, into.size() / 2);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(open->second.position), count, into.begin());
    open->second.position += count;
    return Transfer{dos::kNoError, count};
}

Transfer FakeHost::write(FileHandle handle, std::span<const std::uint8_t> bytes) {
    const auto open = handles_.find(handle);
    const auto f = begin(OperationKind::Write, open == handles_.end() ? "" : open->second.name, bytes.size());
    if (f && f->error) return Transfer{f->error, 0};
    if (open == handles_.end()) return Transfer{dos::kInvalidHandle, 0};
    // A short write of 11 bytes moves 5 and still returns no error, so the caller must compare the
    // counts.
    const std::size_t count = f && f->shortTransfer ? bytes.size() / 2 : bytes.size();
    Bytes& content = files_[open->second.name];
    // The file grows only when the write passes its end; writing inside it keeps the length.
    if (content.size() < open->second.position + count) content.resize(open->second.position + count);
    std::copy_n(bytes.begin(), count, content.begin() + static_cast<std::ptrdiff_t>(open->second.position));
    open->second.position += count;
    return Transfer{dos::kNoError, count};
}

ErrorNumber FakeHost::close(FileHandle handle) {
    const auto open = handles_.find(handle);
    const auto f = begin(OperationKind::Close, open == handles_.end() ? "" : open->second.name);
    // Here an unknown handle outranks a planned error, the reverse of read and write.
    if (open == handles_.end()) return dos::kInvalidHandle;
    handles_.erase(open);  // a failed close still gives the handle back, as DOS does
    if (f && f->error) return f->error;
    return dos::kNoError;
}

ErrorNumber FakeHost::remove(const std::string& name) {
    if (const auto f = begin(OperationKind::Remove, name); f && f->error) return f->error;
    // Only the link is removed; its target stays.
    if (links_.erase(name)) return dos::kNoError;
    if (directories_.count(name) || readOnly_.count(name)) return dos::kAccessDenied;
    const bool removed = files_.erase(name) != 0;
    if (temporary_ == name) temporary_.reset();  // gone, or never there: not to be removed again
    return removed ? dos::kNoError : dos::kFileNotFound;
}

bool FakeHost::sameFile(const std::string& first, const std::string& second) {
    const std::string a = resolve(first);
    const std::string b = resolve(second);
    // Two names that lead to the same missing file do not count as the same file.
    return a == b && files_.count(a) != 0;
}

ErrorNumber FakeHost::writeConsole(std::span<const std::uint8_t> bytes) {
    const auto f = begin(OperationKind::Console, "", bytes.size());
    if (f && f->error) return f->error;
    const std::size_t count = f && f->shortTransfer ? bytes.size() / 2 : bytes.size();
    console_.insert(console_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    consoleWrites.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    // The return value has no room for a count, so a short console write is reported as an error,
    // unlike in write. The part that fitted is still captured.
    return count < bytes.size() ? dos::kDiskWriteError : dos::kNoError;
}

}  // namespace lumacoil::testing
