/*
 * Checks how a DOS command tail is joined from an argument list and how its n-th argument, counted
 * from 1, is cut out again. A table covers the splitting, and the last check feeds a joined and
 * shortened tail back into it.
 */
#include "dos/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumacoil::dos {
namespace {

struct ArgumentCase {
    const char* tail;
    int n;
    const char* expected;
};

TEST(CommandArgument, SplitsOnEveryCodeUpToBlankAndKnowsNoQuoting) {
    // The literal with the control codes is written in pieces because a hex escape takes in every
    // hex digit that follows: \x01B would be one code.
    const ArgumentCase cases[] = {
        {"", 1, ""},
        {"    ", 1, ""},
        {"SUNSET.RAW", 1, "SUNSET.RAW"},
        {"SUNSET.RAW", 2, ""},
        {"  SUNSET.RAW   /D  ", 1, "SUNSET.RAW"},
        {"  SUNSET.RAW   /D  ", 2, "/D"},
        {"A\tB", 2, "B"},
        {"A\x01" "B\x1f" "C", 3, "C"},
        {"\"my file\" /D", 1, "\"my"},
        {"\"my file\" /D", 2, "file\""},
        {"A B C", 3, "C"},
        {"A B C", 4, ""},
        {"caf\xc3\xa9 x", 1, "caf\xc3\xa9"},  // codes above 127 are ordinary characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandArgument(c.tail, c.n), c.expected) << "tail '" << c.tail << "' n=" << c.n;
    }
}

TEST(JoinCommandTail, JoinsWithOneBlankAndKeeps127Characters) {
    const char* argv[] = {"pixcom", "a", "b", "c"};
    EXPECT_EQ(joinCommandTail(4, argv), "a b c");
    EXPECT_EQ(joinCommandTail(1, argv), "");

    const std::string long1(100, 'x');
    const std::string long2(100, 'y');
    const char* longArgv[] = {"pixcom", long1.c_str(), long2.c_str()};
    const std::string tail = joinCommandTail(3, longArgv);
    // The 100 x and one blank leave room for 26 of the 100 y.
    ASSERT_EQ(tail.size(), kCommandTailLimit);
    EXPECT_EQ(tail.substr(0, 101), long1 + " ");
    EXPECT_EQ(commandArgument(tail, 2), std::string(26, 'y'));
}

}  // namespace
}  // namespace lumacoil::dos
