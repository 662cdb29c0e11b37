// The DOS host's pure parts: what it makes of the program's start-up block, of names, of
// addresses and of the answers of INT 21h. Kept apart from the calls themselves so that the
// ordinary build tests them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dos/error_numbers.hpp"

namespace lumacoil::dos {

// The command tail's field of the PSP (offset 80h): a count, the characters, a CR.
inline constexpr std::size_t kPspTailOffset = 0x80;
inline constexpr std::size_t kPspTailFieldSize = 128;
// DOS's answer when an INT 24h handler failed the call: the critical error is the cause.
inline constexpr std::uint16_t kFailedOnCriticalError = 0x53;
inline constexpr std::size_t kParagraph = 16;
// One DOS read or write moves at most this much, so that no transfer wraps its segment.
inline constexpr std::size_t kTransferChunk = 0x8000;

// The characters of the tail: as many as its count says (at most 127), up to a CR.
[[nodiscard]] std::string commandTailFromPsp(std::span<const std::uint8_t, kPspTailFieldSize> field);

// A name as DOS takes it: at most 79 characters (up to a NUL) and the NUL.
using AsciizName = std::array<char, 80>;
[[nodiscard]] AsciizName asciizName(std::string_view name);

// A real-mode address: segment and offset, the offset below 16.
struct FarAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};
// Where offset `near` of the program's segment lies (the -m16 code's pointers are such
// offsets, 32 bits wide).
[[nodiscard]] FarAddress farAddress(std::uint16_t programSegment, std::uint32_t near);
// The program's offset of a block that DOS gave at `blockSegment`, above the program.
[[nodiscard]] std::uint32_t nearOffset(std::uint16_t programSegment, std::uint16_t blockSegment);

// Paragraphs for a block of `bytes` (the pool's blocks are at most 64 KB).
[[nodiscard]] std::uint16_t paragraphsFor(std::size_t bytes);
// The largest free block as the pool reports it, from DOS's answer in paragraphs.
[[nodiscard]] std::int32_t bytesOfParagraphs(std::uint16_t paragraphs);

// The error number of a failed call: DOS's own, or 150 + the critical-error code.
[[nodiscard]] ErrorNumber errorOfFailedCall(std::uint16_t dosError, std::uint8_t criticalCode);

}  // namespace lumacoil::dos
