/*
 * Converts between DOS's forms and the program's without making a DOS call: command tail, names,
 * addresses, block sizes and error numbers.
 */
#include "dos/dos_host_rules.hpp"

#include <algorithm>

#include "dos/command_line.hpp"

namespace lumacoil::dos {

std::string commandTailFromPsp(std::span<const std::uint8_t, kPspTailFieldSize> field) {
    // The cap keeps the index within the 128-byte field even when the count byte is as high as
    // 255.
    const std::size_t count = std::min<std::size_t>(field[0], kCommandTailLimit);
    std::string tail;
    for (std::size_t i = 1; i <= count && field[i] != '\r'; ++i) tail += static_cast<char>(field[i]);
    return tail;
}

AsciizName asciizName(std::string_view name) {
    AsciizName text{};
    // The array starts zeroed and its last byte is never written, so a cut name still ends in a
    // NUL.
    for (std::size_t i = 0; i < name.size() && i + 1 < text.size() && name[i] != '\0'; ++i) {
        text[i] = name[i];
    }
    return text;
}

FarAddress farAddress(std::uint16_t programSegment, std::uint32_t near) {
    // Segment 1000h and offset 123h make 10123h, which splits into 1012h:0003h.
    const std::uint32_t linear = programSegment * std::uint32_t{kParagraph} + near;
    return {static_cast<std::uint16_t>(linear / kParagraph),
            static_cast<std::uint16_t>(linear % kParagraph)};
}

std::uint32_t nearOffset(std::uint16_t programSegment, std::uint16_t blockSegment) {
    return (std::uint32_t{blockSegment} - programSegment) * kParagraph;
}

std::uint16_t paragraphsFor(std::size_t bytes) {
    // Rounds up, so 17 bytes take 2 paragraphs. The cap makes the largest result FFFFh, which just
    // fits 16 bits.
    return static_cast<std::uint16_t>((std::min<std::size_t>(bytes, 0xFFFF0) + kParagraph - 1) /
                                      kParagraph);
}

std::int32_t bytesOfParagraphs(std::uint16_t paragraphs) {
    return static_cast<std::int32_t>(paragraphs) * static_cast<std::int32_t>(kParagraph);
}

ErrorNumber errorOfFailedCall(std::uint16_t dosError, std::uint8_t criticalCode) {
    if (dosError == kFailedOnCriticalError) {
        // Critical code 2 gives 152, kDriveNotReady.
        return static_cast<ErrorNumber>(kCriticalErrorBase + criticalCode);
    }
    return dosError;
}

}  // namespace lumacoil::dos
