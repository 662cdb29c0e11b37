// The host of the DOS build: every operation one INT 21h call (or a few), as the tools'
// conventions name them. Only the DOS target builds it (see dos/freestanding/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/host.hpp"

namespace lumacoil::dos {

class DosHost final : public Host {
public:
    DosHost() = default;
    DosHost(const DosHost&) = delete;
    DosHost& operator=(const DosHost&) = delete;

    [[nodiscard]] std::string commandTail() const override;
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
    [[nodiscard]] std::int32_t largestFreeBlock() const override;
    [[nodiscard]] std::uint8_t* allocate(std::size_t size) override;
    void release(std::uint8_t* block, std::size_t size) override;
    void takeOverBreakHandling() override;
    void restoreBreakHandling() override;
    [[nodiscard]] bool breakRequested() override;

    // Puts back what takeOverBreakHandling took, if it is still taken: for a way out that
    // does not pass through the run's end.
    static void restoreVectorsOfLiveHost();

private:
    struct Vector {
        std::uint16_t segment = 0;
        std::uint16_t offset = 0;
    };
    [[nodiscard]] ErrorNumber openWith(std::uint16_t function, const std::string& name,
                                       FileHandle& handle);

    std::optional<std::string> temporary_;  // the file createNew made, until its removal
    FileHandle temporaryHandle_ = kNoFile;  // and its handle while open
    bool vectorsTaken_ = false;
    Vector break_{};
    Vector critical_{};
};

}  // namespace lumacoil::dos
