// The heap of a program that has no C library: first fit over a fixed arena, neighbours
// merged when given back. The DOS build's operator new and delete use it for the run's few
// short strings; the pixel blocks come from the memory pool, never from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumacoil::dos {

class SmallHeap {
public:
    SmallHeap() = default;
    explicit SmallHeap(std::span<std::uint8_t> arena) { reset(arena); }
    void reset(std::span<std::uint8_t> arena);

    // A block of at least `size` bytes, aligned for any scalar, or nullptr when none is free.
    [[nodiscard]] void* allocate(std::size_t size);
    // Gives back a block that allocate() handed out; nullptr is ignored.
    void release(void* block);
    // The bytes in free chunks, headers included (what a test checks to see all given back).
    [[nodiscard]] std::size_t freeBytes() const;

private:
    struct Chunk {
        std::size_t size;  // of the whole chunk, header included
        Chunk* next;       // the next free chunk by address, while this one is free
    };
    static constexpr std::size_t kAlignment = alignof(std::max_align_t) > sizeof(Chunk)
                                                  ? alignof(std::max_align_t)
                                                  : sizeof(Chunk);

    Chunk* free_ = nullptr;
};

}  // namespace lumacoil::dos
