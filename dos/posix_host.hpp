// The DOS services on a POSIX machine: the host that the real programs run on.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <memory>

#include "dos/host.hpp"
#include "dos/memory_pool.hpp"
#include "hostio/cleanup/interruptions.hpp"
#include "hostio/cleanup/prepared_name.hpp"

namespace lumacoil::dos {

// One per process, made before anything else: making it opens the standard descriptors that
// the caller left closed (on /dev/null), so that no file of the run can become the console, and
// the signal handler that removes an interrupted run's temporary file is the process's own.
class PosixHost final : public Host {
public:
    // The pool arena is reserved up front, so that a block the largest-free-block query
    // promised can always be handed out. 256 KB holds the tools' three blocks with room left.
    static constexpr std::size_t kPoolSize = 256 * 1024;

    PosixHost(int argc, const char* const* argv);

    [[nodiscard]] std::string commandTail() const override { return commandTail_; }
    [[nodiscard]] ErrorNumber openExisting(const std::string& name, FileHandle& handle) override;
    [[nodiscard]] ErrorNumber create(const std::string& name, FileHandle& handle) override;
    [[nodiscard]] ErrorNumber createNew(const std::string& name, FileHandle& handle) override;
    [[nodiscard]] Transfer read(FileHandle handle, std::span<std::uint8_t> into) override;
    [[nodiscard]] Transfer write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] ErrorNumber close(FileHandle handle) override;
    [[nodiscard]] ErrorNumber remove(const std::string& name) override;
    [[nodiscard]] bool sameFile(const std::string& first, const std::string& second) override;
    [[nodiscard]] bool consoleIsDevice() const override;
    [[nodiscard]] ErrorNumber writeConsole(std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] std::int32_t largestFreeBlock() const override { return pool_.largestFreeBlock(); }
    [[nodiscard]] std::uint8_t* allocate(std::size_t size) override { return pool_.allocate(size); }
    void release(std::uint8_t* block, std::size_t size) override { pool_.release(block, size); }
    void takeOverBreakHandling() override;
    void restoreBreakHandling() override;
    [[nodiscard]] bool breakRequested() override { return false; }  // an interruption ends the process in its handler

private:
    [[nodiscard]] ErrorNumber openWith(const std::string& name, int flags, FileHandle& handle);

    std::string commandTail_;
    // Left uninitialised: the pool hands out blocks that are filled before they are read, and
    // zeroing 256 KB the run may never touch would cost every run its page faults.
    std::unique_ptr<std::uint8_t[]> arena_;
    MemoryPool pool_;
    // SIGINT, SIGQUIT, SIGTERM and SIGHUP as the caller left them.
    std::array<struct sigaction, 4> savedSignals_{};
    struct sigaction savedPipe_ {};
    bool breakTaken_ = false;
    // The temporary file of the run, while it exists: removed by an interruption.
    hostio::PreparedName temporary_;
    std::string temporaryName_;
};

}  // namespace lumacoil::dos
