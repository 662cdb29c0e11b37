// The cube root and the sine that give the same bits everywhere: as close to the C library's
// as a unit or two in the last place, over the ranges they serve (CIELAB's, from near black
// to beyond white and at the extremes of doubles; the Lanczos kernel's lobes either side of
// zero and next to its zeros, where the sine's reduction loses most).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "photo/maths/portable_math.hpp"

namespace lumacoil::photo {
namespace {

TEST(PortableMath, TheCubeRootIsTheLibrarysWithinItsLastBits) {
    for (const double t : {1e-300, 0.008856451679035631, 0.1, 0.125, 0.5, 0.9999999, 1.0, 1.0000001, 2.0, 8.0, 27.0,
                           3.375, 1e10, 1.7e308}) {
        EXPECT_NEAR(cubeRoot(t), std::cbrt(t), 8e-16 * std::cbrt(t)) << t;
    }
    for (int i = 1; i <= 100000; ++i) {
        const double t = i / 50000.0;
        ASSERT_NEAR(cubeRoot(t), std::cbrt(t), 8e-16 * std::cbrt(t)) << t;
    }
}

TEST(PortableMath, TheSineIsTheLibrarysWithinItsLastBits) {
    for (int i = -400000; i <= 400000; ++i) {
        const double x = 3 * std::numbers::pi * i / 400000.0;
        ASSERT_NEAR(sineNearZero(x), std::sin(x), 1e-15) << x;
    }
    // Next to the zeros, the value is small and must stay small, not turn into rounding noise.
    for (const double turns : {1.0, 2.0, 3.0, -1.0, -3.0}) {
        const double x = turns * std::numbers::pi + 1e-9;
        EXPECT_NEAR(sineNearZero(x), std::sin(x), 1e-22 + 1e-15 * std::abs(std::sin(x))) << x;
    }
    EXPECT_EQ(sineNearZero(0), 0);
}

}  // namespace
}  // namespace lumacoil::photo
