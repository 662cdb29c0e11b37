/*
 * Checks how deriveFileName turns a path argument into an output name: the directory part is kept,
 * the base name ends at its first dot or after eight characters, and the given extension is
 * appended. The first test runs a table of ordinary paths, and the second tries the length limits.
 */
#include "core/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lumacoil {
namespace {

struct NameCase {
    std::string argument;
    std::string expected;  // with ".COM"
};

TEST(DeriveFileName, KeepsDirectoryAndEightCharacterBaseNameAndReplacesTheExtension) {
    // The cut to 67 drops the closing backslash too, so the expected name has SUNSET directly
    // after the d's.
    const std::string longDirectory = std::string(70, 'd') + "\\";  // 71 characters
    const NameCase cases[] = {
        {"C:\\PICS\\SUNSET.BMP", "C:\\PICS\\SUNSET.COM"},
        {"C:\\PICS\\SUNSET", "C:\\PICS\\SUNSET.COM"},
        {"SUNSET.", "SUNSET.COM"},
        {"sunset.raw", "sunset.COM"},
        {"A.B.RAW", "A.COM"},
        {"VERYLONGNAME.RAW", "VERYLONG.COM"},
        {"A:SUNSET.RAW", "A:SUNSET.COM"},
        // The host's own separator ends the directory part too.
        {"PICS/SUNSET.RAW", "PICS/SUNSET.COM"},
        {"./SUNSET.RAW", "./SUNSET.COM"},
        {"/home/ann/pics/sunset.raw", "/home/ann/pics/sunset.COM"},
        {"../my.pics/sunset", "../my.pics/sunset.COM"},
        {".hidden", ".COM"},
        // Only the first 67 characters of a directory part remain.
        {longDirectory + "SUNSET.RAW", std::string(67, 'd') + "SUNSET.COM"},
    };
    // The argument is printed on failure, since the cases share one expectation.
    for (const auto& c : cases) {
        EXPECT_EQ(deriveFileName(c.argument, kExecutableExtension), c.expected) << c.argument;
    }
    EXPECT_EQ(deriveFileName("C:\\PICS\\SUNSET.BMP", kTemporaryExtension), "C:\\PICS\\SUNSET.TMP");
}

TEST(DeriveFileName, LooksOnlyAtTheFirst79CharactersAndNeverGivesMore) {
    // 75 characters of directory: cut to 67, the base name lies beyond character 79.
    const std::string argument = std::string(74, 'd') + "\\" + "ABCDEFGHIJ.RAW";
    // Characters 76 to 79 are ABCD, so only these four reach the base name.
    EXPECT_EQ(deriveFileName(argument, kExecutableExtension), std::string(67, 'd') + "ABCD.COM");

    const std::string noSeparator(100, 'x');
    EXPECT_EQ(deriveFileName(noSeparator, kExecutableExtension), "xxxxxxxx.COM");

    // The longest result: 67 of directory, 8 of base name and 4 of extension make exactly 79.
    const std::string worst = std::string(66, 'd') + "\\" + "ABCDEFGHIJKL";
    const std::string derived = deriveFileName(worst, kExecutableExtension);
    EXPECT_EQ(derived, std::string(66, 'd') + "\\ABCDEFGH.COM");
    EXPECT_LE(derived.size(), 79u);
}

}  // namespace
}  // namespace lumacoil
