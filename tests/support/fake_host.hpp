// A host in memory for tests: files, a captured console, a memory pool of any size, and
// faults injected at any operation.
//
// Every file and console operation is numbered from 0 in the order the run makes it and
// recorded in `operations`, so a test can run once, read the log, and run again with a fault
// at operation k.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dos/host.hpp"
#include "dos/memory_pool.hpp"

namespace lumacoil::testing {

using Bytes = std::vector<std::uint8_t>;

enum class OperationKind { Open, Create, CreateNew, Read, Write, Close, Remove, Console };

const char* operationKindName(OperationKind kind);

struct Operation {
    OperationKind kind;
    std::string name;     // the file's name (empty for the console)
    std::size_t size = 0;  // bytes asked for by a read or write
};

// A fault at one operation: a DOS error, or a short transfer (fewer bytes moved than asked:
// half, rounded down; a write then stands for a full disk).
struct Fault {
    std::size_t at = 0;
    dos::ErrorNumber error = dos::kNoError;
    bool shortTransfer = false;
};

class FakeHost final : public dos::Host {
public:
    explicit FakeHost(std::string tail = {}, std::size_t poolSize = 256 * 1024);

    // Setting up the file system.
    void putFile(const std::string& name, Bytes content);
    void putDirectory(const std::string& name);
    void putReadOnly(const std::string& name);
    void putLink(const std::string& name, const std::string& target);
    bool hasFile(const std::string& name) const;
    const Bytes& file(const std::string& name) const;
    std::set<std::string> names() const;  // files, directories and links

    // Console.
    std::string console() const { return std::string(console_.begin(), console_.end()); }
    std::vector<std::string> consoleWrites;  // each writeConsole call, in order
    bool characterDevice = false;

    // Faults and interruptions.
    std::optional<Fault> fault;
    // Ctrl-C arrives before operation k; like the real host, the fake then removes the file
    // createNew made, unless remove() of its name came first.
    std::optional<std::size_t> breakAt;
    std::vector<Operation> operations;
    std::size_t openFileCount() const;

    // dos::Host
    std::string commandTail() const override { return tail_; }
    dos::ErrorNumber openExisting(const std::string& name, dos::FileHandle& handle) override;
    dos::ErrorNumber create(const std::string& name, dos::FileHandle& handle) override;
    dos::ErrorNumber createNew(const std::string& name, dos::FileHandle& handle) override;
    dos::Transfer read(dos::FileHandle handle, std::span<std::uint8_t> into) override;
    dos::Transfer write(dos::FileHandle handle, std::span<const std::uint8_t> bytes) override;
    dos::ErrorNumber close(dos::FileHandle handle) override;
    dos::ErrorNumber remove(const std::string& name) override;
    bool sameFile(const std::string& first, const std::string& second) override;
    bool consoleIsDevice() const override { return characterDevice; }
    dos::ErrorNumber writeConsole(std::span<const std::uint8_t> bytes) override;
    std::int32_t largestFreeBlock() const override { return pool_.largestFreeBlock(); }
    std::uint8_t* allocate(std::size_t size) override { return pool_.allocate(size); }
    void release(std::uint8_t* block, std::size_t size) override { pool_.release(block, size); }
    void takeOverBreakHandling() override { ++breakHandlingTaken; }
    void restoreBreakHandling() override { ++breakHandlingRestored; }
    bool breakRequested() override;

    int breakHandlingTaken = 0;
    int breakHandlingRestored = 0;

private:
    struct OpenFile {
        std::string name;
        std::size_t position = 0;
    };
    // Records the operation and answers the fault planned for it, if any.
    std::optional<Fault> begin(OperationKind kind, const std::string& name, std::size_t size = 0);
    std::string resolve(const std::string& name) const;
    dos::FileHandle addHandle(const std::string& name);

    std::string tail_;
    Bytes arena_;
    dos::MemoryPool pool_;
    std::map<std::string, Bytes> files_;
    std::set<std::string> directories_;
    std::set<std::string> readOnly_;
    std::map<std::string, std::string> links_;
    std::map<dos::FileHandle, OpenFile> handles_;
    dos::FileHandle nextHandle_ = 5;
    Bytes console_;
    std::size_t breakPolls_ = 0;
    std::optional<std::string> temporary_;  // the file createNew made, until it is removed
};

}  // namespace lumacoil::testing
