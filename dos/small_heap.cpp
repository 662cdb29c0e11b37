/*
 * Keeps the free list inside the arena itself: a free chunk begins with its size and a link to the
 * next one, in address order. allocate() unlinks a chunk or its front part and returns the bytes
 * behind the header; the size stays there, so release() needs only the pointer. Until reset() gets
 * an arena with room for two alignment units, every allocation gives nullptr.
 */
#include "dos/small_heap.hpp"

namespace lumacoil::dos {

namespace {
std::size_t roundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }
}  // namespace

void SmallHeap::reset(std::span<std::uint8_t> arena) {
    free_ = nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(arena.data());
    const std::uintptr_t aligned = roundUp(start, kAlignment);
    if (arena.size() < aligned - start + 2 * kAlignment) return;
    const std::size_t usable = (arena.size() - (aligned - start)) / kAlignment * kAlignment;
    free_ = reinterpret_cast<Chunk*>(aligned);
    *free_ = Chunk{usable, nullptr};
}

void* SmallHeap::allocate(std::size_t size) {
    // Keeps the rounding and the added header below from wrapping round to a small size.
    if (size > SIZE_MAX / 2) return nullptr;
    const std::size_t needed = kAlignment + roundUp(size == 0 ? 1 : size, kAlignment);
    for (Chunk** link = &free_; *link != nullptr; link = &(*link)->next) {
        Chunk* const chunk = *link;
        if (chunk->size < needed) continue;
        // A rest too small for a header and one unit stays with the block. With an alignment of
        // 16, a request for 20 needs 48; a chunk of 64 is handed out whole and keeps size 64, so
        // release() gets all of it back.
        if (chunk->size - needed >= 2 * kAlignment) {
            auto* const rest = reinterpret_cast<Chunk*>(reinterpret_cast<std::uint8_t*>(chunk) + needed);
            *rest = Chunk{chunk->size - needed, chunk->next};
            chunk->size = needed;
            *link = rest;
        } else {
            *link = chunk->next;
        }
        return reinterpret_cast<std::uint8_t*>(chunk) + kAlignment;
    }
    return nullptr;
}

void SmallHeap::release(void* block) {
    if (block == nullptr) return;
    auto* const chunk = reinterpret_cast<Chunk*>(static_cast<std::uint8_t*>(block) - kAlignment);
    Chunk* before = nullptr;
    Chunk* after = free_;
    while (after != nullptr && after < chunk) {
        before = after;
        after = after->next;
    }
    const auto adjoins = [](const Chunk* first, const Chunk* second) {
        return reinterpret_cast<const std::uint8_t*>(first) + first->size ==
               reinterpret_cast<const std::uint8_t*>(second);
    };
    chunk->next = after;
    // The later neighbour is merged first, so that a merge into the earlier one takes over the
    // combined size and link.
    if (after != nullptr && adjoins(chunk, after)) {
        chunk->size += after->size;
        chunk->next = after->next;
    }
    if (before == nullptr) {
        free_ = chunk;
    } else if (adjoins(before, chunk)) {
        before->size += chunk->size;
        before->next = chunk->next;
    } else {
        before->next = chunk;
    }
}

std::size_t SmallHeap::freeBytes() const {
    std::size_t total = 0;
    for (const Chunk* chunk = free_; chunk != nullptr; chunk = chunk->next) total += chunk->size;
    return total;
}

}  // namespace lumacoil::dos
