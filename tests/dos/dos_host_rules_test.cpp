// The DOS host's pure parts: the command tail from the PSP, names for DOS, real-mode
// addresses of the program's offsets, memory sizes in paragraphs, and the error numbers of
// failed calls.
#include "dos/dos_host_rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace lumacoil::dos {
namespace {

std::array<std::uint8_t, kPspTailFieldSize> tailField(std::uint8_t count, const std::string& text) {
    std::array<std::uint8_t, kPspTailFieldSize> field{};
    field.fill('x');  // what lies beyond the count is never read
    field[0] = count;
    for (std::size_t i = 0; i < text.size() && i + 1 < field.size(); ++i) {
        field[i + 1] = static_cast<std::uint8_t>(text[i]);
    }
    return field;
}

TEST(DosCommandTail, IsTheCountedCharactersUpToTheCarriageReturn) {
    struct Case {
        std::uint8_t count;
        std::string stored;
        std::string tail;
    };
    const Case cases[] = {
        {0, "\r", ""},
        {14, " SUNSET.RAW /D\r", " SUNSET.RAW /D"},
        {5, " A.RAW\r", " A.RA"},            // the count rules, not the CR
        {9, " A\rB.RAW x", " A"},            // nor anything after a CR within the count
        {200, std::string(130, 'N'), std::string(127, 'N')},  // a count past 127 is cut to 127
    };
    for (const Case& c : cases) {
        EXPECT_EQ(commandTailFromPsp(tailField(c.count, c.stored)), c.tail) << c.stored;
    }
}

TEST(DosName, IsCutTo79CharactersOrAtANulAndEndsWithANul) {
    const std::string long_name(100, 'L');
    const AsciizName cut = asciizName(long_name);
    EXPECT_EQ(std::string(cut.data()), std::string(79, 'L'));
    EXPECT_EQ(cut[79], '\0');
    EXPECT_EQ(std::string(asciizName(std::string("A.RAW\0B", 7)).data()), "A.RAW");
    EXPECT_EQ(std::string(asciizName("").data()), "");
}

TEST(DosAddress, OffsetsPast64KbBecomeTheSegmentsTheyLieIn) {
    EXPECT_EQ(farAddress(0x1000, 0x0100).segment, 0x1010);
    EXPECT_EQ(farAddress(0x1000, 0x0100).offset, 0);
    EXPECT_EQ(farAddress(0x1000, 0x1234F).segment, 0x2234);
    EXPECT_EQ(farAddress(0x1000, 0x1234F).offset, 0xF);
    EXPECT_EQ(nearOffset(0x1000, 0x2000), 0x10000u);
    const FarAddress back = farAddress(0x0F12, nearOffset(0x0F12, 0x4567));
    EXPECT_EQ(back.segment, 0x4567);
    EXPECT_EQ(back.offset, 0);
}

TEST(DosMemory, BlocksAreWholeParagraphsAndTheLargestFreeBlockIsBytes) {
    EXPECT_EQ(paragraphsFor(64000), 4000);
    EXPECT_EQ(paragraphsFor(64001), 4001);
    EXPECT_EQ(paragraphsFor(1), 1);
    EXPECT_EQ(paragraphsFor(65536), 4096);
    EXPECT_EQ(bytesOfParagraphs(4000), 64000);
    EXPECT_EQ(bytesOfParagraphs(0xFFFF), 0xFFFF0);
    // What the pool answers is what it can give: 3,999 paragraphs are too few for the pixels.
    EXPECT_LT(bytesOfParagraphs(3999), 64000);
}

TEST(DosErrors, AFailOfTheCriticalErrorHandlerIs150PlusItsCode) {
    EXPECT_EQ(errorOfFailedCall(kFailedOnCriticalError, 0), kWriteProtected);
    EXPECT_EQ(errorOfFailedCall(kFailedOnCriticalError, 2), kDriveNotReady);
    EXPECT_EQ(errorOfFailedCall(kFailedOnCriticalError, 12), kGeneralFailure);
    EXPECT_EQ(errorOfFailedCall(kAccessDenied, 2), kAccessDenied);  // a code left from before
    EXPECT_EQ(errorOfFailedCall(kFileExists, 0), kFileExists);
}

}  // namespace
}  // namespace lumacoil::dos
