// What the compiled C++ code needs from a C library and from libstdc++'s compiled part, for
// a .COM program. Hand-written because Debian has no C library for DOS; each function is the
// plain loop, since the time goes to the conversion, not here.
#include <cstddef>
#include <cstdint>
#include <new>

#include "dos/freestanding/dos_call.hpp"
#include "dos/freestanding/program_main.hpp"
#include "dos/small_heap.hpp"

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (count-- > 0) *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) return memcpy(destination, source, count);
    while (count-- > 0) to[count] = from[count];
    return destination;
}

void* memset(void* destination, int value, std::size_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    while (count-- > 0) *to++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void* first, const void* second, std::size_t count) {
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void* memchr(const void* bytes, int value, std::size_t count) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        if (at[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(at + i);
    }
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// 64-bit shifts by a variable count, which the size-optimised code of the census's word scan
// leaves to the library. Written on the two 32-bit halves: shifts by a constant 32 are
// compiled inline, a variable 64-bit shift here would call itself.
static std::uint64_t joined(std::uint32_t high, std::uint32_t low) {
    return std::uint64_t{high} << 32 | low;
}

std::uint64_t __ashldi3(std::uint64_t value, int count) {
    const auto low = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint32_t>(value >> 32);
    if (count == 0) return value;
    if (count >= 32) return joined(low << (count - 32), 0);
    return joined(high << count | low >> (32 - count), low << count);
}

std::uint64_t __lshrdi3(std::uint64_t value, int count) {
    const auto low = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint32_t>(value >> 32);
    if (count == 0) return value;
    if (count >= 32) return joined(0, high >> (count - 32));
    return joined(high >> count, low >> count | high << (32 - count));
}

// A C++ function the program cannot go on from (a broken invariant in libstdc++'s headers):
// the vectors and limits are put back and the program ends with the code of a general failure.
[[noreturn]] void lumacoil_internal_failure() {
    lumacoil::dos::DosHost::restoreVectorsOfLiveHost();
    lumacoil_dos_exit(lumacoil::dos::kInternalFailureExitCode);
}

void __cxa_pure_virtual() { lumacoil_internal_failure(); }

int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }  // the program's end frees all
void* __dso_handle = nullptr;

extern std::uint8_t __heap_start[];
extern std::uint8_t __heap_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

}  // extern "C"

namespace {
lumacoil::dos::SmallHeap heap;

void* allocateOrFail(std::size_t size) {
    void* const block = heap.allocate(size);
    if (block == nullptr) lumacoil_internal_failure();
    return block;
}
}  // namespace

namespace std {
void __throw_bad_alloc() { lumacoil_internal_failure(); }
void __throw_bad_array_new_length() { lumacoil_internal_failure(); }
void __throw_length_error(const char*) { lumacoil_internal_failure(); }
void __throw_logic_error(const char*) { lumacoil_internal_failure(); }
void __throw_out_of_range(const char*) { lumacoil_internal_failure(); }
void __throw_out_of_range_fmt(const char*, ...) { lumacoil_internal_failure(); }
void __throw_invalid_argument(const char*) { lumacoil_internal_failure(); }
}  // namespace std

void* operator new(std::size_t size) { return allocateOrFail(size); }
void* operator new[](std::size_t size) { return allocateOrFail(size); }
void operator delete(void* block) noexcept { heap.release(block); }
void operator delete[](void* block) noexcept { heap.release(block); }
void operator delete(void* block, std::size_t) noexcept { heap.release(block); }
void operator delete[](void* block, std::size_t) noexcept { heap.release(block); }

// Called by start.S once the limits are set: the heap, the program's memory block cut to its
// 64 KB so that the rest is the pool's, the constructors of globals, then the program.
extern "C" int lumacoil_dos_main() {
    heap.reset(std::span<std::uint8_t>(__heap_start, static_cast<std::size_t>(__heap_end - __heap_start)));
    lumacoil::dos::DosRegisters resize;
    resize.ax = 0x4A00;
    resize.bx = 0x1000;  // 64 KB in paragraphs
    resize.es = lumacoil_program_segment;
    lumacoil_dos_call(&resize);
    if (resize.carry != 0) {
        // DOS loaded the program into less than the 64 KB that its stack and heap take.
        static const char kMessage[] = "Insufficient memory.\r\n";
        lumacoil::dos::DosRegisters write;
        write.ax = 0x4000;
        write.bx = 1;
        write.cx = sizeof kMessage - 1;
        write.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(kMessage));
        write.ds = lumacoil_program_segment;
        lumacoil_dos_call(&write);
        return lumacoil::dos::kProgramTooLargeExitCode;
    }
    for (Constructor* constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
        (*constructor)();
    }
    return lumacoil::dos::programMain();
}
