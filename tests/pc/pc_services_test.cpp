// The PC's services as plain state: no emulator, only the calls a machine hands them.
#include "pc/pc_services.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace lumacoil::pc {
namespace {

// Video memory starts at 55h so that a clear to zero shows. Both video and result must stay
// declared before pc, because members are initialised in declaration order and pc is built from
// them.
struct Services {
    std::vector<std::uint8_t> video = std::vector<std::uint8_t>(0x10000, 0x55);
    RunResult result;
    PcServices pc{video, result};
};

TEST(PcServices, ModeSetClearsTheScreenAndKeepsRunsOfModes) {
    Services s;
    EXPECT_FALSE(s.pc.video(0x0013, "1000:0100"));
    EXPECT_EQ(s.video[0], 0);
    EXPECT_FALSE(s.pc.video(0x0013, "1000:0100"));
    EXPECT_FALSE(s.pc.video(0x0003, "1000:0100"));
    // Three accepted calls make two runs: 13h twice in a row, then 03h.
    EXPECT_EQ(describeVideoModes(s.result), "13h \u00D72, 03h");
    const auto refused = s.pc.video(0x0012, "1000:0108");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->diagnosis, "INT 10h set video mode 12h at 1000:0108: only 13h and 03h are offered");
}

TEST(PcServices, DacIndexAdvancesEveryThirdValueAndWraps) {
    Services s;
    EXPECT_FALSE(s.pc.portWrite(0x3C8, 0xFF, "x"));
    // Index FFh selects entry 255. 41h, 82h and C3h keep their low six bits, 1, 2 and 3, as its
    // components; the index then wraps to 0, where 04h lands.
    for (const std::uint8_t value : {std::uint8_t{0x41}, std::uint8_t{0x82}, std::uint8_t{0xC3}, std::uint8_t{0x04}})
        EXPECT_FALSE(s.pc.portWrite(0x3C9, value, "x"));
    std::uint16_t ax = 0;
    EXPECT_FALSE(s.pc.keyboard(ax, "x"));  // the key wait captures the DAC
    EXPECT_EQ(ax, kKeyAnswer);
    EXPECT_EQ(s.result.dac[255 * 3 + 0], 1);
    EXPECT_EQ(s.result.dac[255 * 3 + 2], 3);
    EXPECT_EQ(s.result.dac[0], 4);
    // Only entry 255 received all three components, so the lone 04h adds nothing to the count.
    EXPECT_EQ(s.result.coloursLoaded, 1U);
    const auto refused = s.pc.portWrite(0x3C7, 0, "1000:0103");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->ending, Ending::UnsupportedPort);
}

TEST(PcServices, DosTerminatesWithAlAndRefusesEverythingElse) {
    Services s;
    // AH 4Ch terminates; AL 07h becomes the return code.
    const Stop exit = s.pc.dos(0x4C07, "1000:0200");
    EXPECT_EQ(exit.ending, Ending::Exited);
    EXPECT_EQ(s.result.returnCode, 7);
    EXPECT_EQ(s.pc.dos(0x3C00, "1000:0107").diagnosis,
              "INT 21h function 3Ch at 1000:0107 is not offered");
}

}  // namespace
}  // namespace lumacoil::pc
