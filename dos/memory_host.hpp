// The DOS services over files held in memory: the host the browser page runs PIXCOM and DIBCOM
// on, where there is no disk. A run sees a folder of its own, empty but for the files put in
// it, and its console goes to a buffer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/host.hpp"
#include "dos/memory_pool.hpp"

namespace lumacoil::dos {

class MemoryHost final : public Host {
public:
    // As the real host's: the tools' three blocks with room left.
    static constexpr std::size_t kPoolSize = 256 * 1024;

    MemoryHost(int argc, const char* const* argv);

    void putFile(const std::string& name, std::vector<std::uint8_t> content);
    // The file's bytes; empty when there is none of that name.
    [[nodiscard]] std::vector<std::uint8_t> file(const std::string& name) const;
    [[nodiscard]] const std::vector<std::uint8_t>& console() const { return console_; }

    std::string commandTail() const override { return commandTail_; }
    ErrorNumber openExisting(const std::string& name, FileHandle& handle) override;
    ErrorNumber create(const std::string& name, FileHandle& handle) override;
    ErrorNumber createNew(const std::string& name, FileHandle& handle) override;
    Transfer read(FileHandle handle, std::span<std::uint8_t> into) override;
    Transfer write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
    ErrorNumber close(FileHandle handle) override;
    ErrorNumber remove(const std::string& name) override;
    bool sameFile(const std::string& first, const std::string& second) override;
    // As when the real tools' output goes to a file: not a device.
    bool consoleIsDevice() const override { return false; }
    ErrorNumber writeConsole(std::span<const std::uint8_t> bytes) override;
    std::int32_t largestFreeBlock() const override { return pool_.largestFreeBlock(); }
    std::uint8_t* allocate(std::size_t size) override { return pool_.allocate(size); }
    void release(std::uint8_t* block, std::size_t size) override { pool_.release(block, size); }
    // Nothing interrupts a run in memory.
    void takeOverBreakHandling() override {}
    void restoreBreakHandling() override {}
    bool breakRequested() override { return false; }

private:
    struct OpenFile {
        std::string name;
        std::size_t position = 0;
    };
    ErrorNumber openAt(const std::string& name, FileHandle& handle);

    std::string commandTail_;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::map<FileHandle, OpenFile> open_;
    FileHandle nextHandle_ = 5;  // after the standard handles, as DOS numbers them
    std::vector<std::uint8_t> console_;
    std::unique_ptr<std::uint8_t[]> arena_;
    MemoryPool pool_;
};

}  // namespace lumacoil::dos
