#include "photo/maths/portable_math.hpp"

#include <cmath>
#include <numbers>

namespace lumacoil::photo {

double cubeRoot(double t) {
    // t = m * 2^e with e a multiple of three and m in [0.5, 4): the root is cbrt(m) * 2^(e/3).
    int exponent = 0;
    double mantissa = std::frexp(t, &exponent);
    const int extra = ((exponent % 3) + 3) % 3;
    mantissa = std::ldexp(mantissa, extra);
    exponent -= extra;
    // Halley's steps from a straight line through the ends of [0.5, 4]: each triples the
    // correct digits, and four take the first guess (within 12%) to the last bits.
    double root = 0.7 + 0.23 * mantissa;
    for (int step = 0; step < 4; ++step) {
        const double cube = root * root * root;
        root *= (cube + 2 * mantissa) / (2 * cube + mantissa);
    }
    return std::ldexp(root, exponent / 3);
}

double sineNearZero(double x) {
    // x = k pi + r with |r| <= pi / 2, pi taken in two parts so that k pi is exact enough;
    // sin(x) = (-1)^k sin(r), and sin(r) is its Taylor series to r^27 (the next term is below
    // 1e-22 there), summed from the smallest term.
    constexpr double kPiHigh = 3.141592653589793116;         // pi rounded to a double
    constexpr double kPiLow = 1.2246467991473532072e-16;     // the rest of pi
    const double turns = std::nearbyint(x / std::numbers::pi);
    const double r = (x - turns * kPiHigh) - turns * kPiLow;
    const double square = r * r;
    double sum = 0;
    for (int n = 27; n >= 3; n -= 2) sum = (sum + 1) * (-square / (double(n) * double(n - 1)));
    const double sine = r + r * sum;
    return std::fmod(turns, 2) == 0 ? sine : -sine;
}

}  // namespace lumacoil::photo
