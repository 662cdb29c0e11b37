// The colour weights: how much a difference in red, green and blue counts, green most and
// blue least, as the eye sees differences. They are 2, 4 and 3 over 9, and are written here
// only: the remaps weigh colour errors with them in whole numbers (the nearest colour), in
// single precision (the greedy remap's test, the dynamic programme's targets) and in double.
#pragma once

#include <array>
#include <cmath>

namespace lumacoil::photo {

inline constexpr int kRedWeight = 2;
inline constexpr int kGreenWeight = 4;
inline constexpr int kBlueWeight = 3;
inline constexpr int kColourWeightsTotal = kRedWeight + kGreenWeight + kBlueWeight;

// kColourWeightsTotal x the weighted square of a difference, in T: 2 dr^2 + 4 dg^2 + 3 db^2,
// a whole number for whole-number differences.
template <class T>
[[nodiscard]] constexpr T weightedSquareSum(T dr, T dg, T db) {
    return kRedWeight * dr * dr + kGreenWeight * dg * dg + kBlueWeight * db * db;
}

// The weighted square of a difference, in T: (2 dr^2 + 4 dg^2 + 3 db^2) / 9.
template <class T>
[[nodiscard]] constexpr T weightedSquare(T dr, T dg, T db) {
    return weightedSquareSum(dr, dg, db) / kColourWeightsTotal;
}

// The distance between two colours in 8-bit levels: sqrt((2 dr^2 + 4 dg^2 + 3 db^2) / 9).
[[nodiscard]] inline double colourDistance(double dr, double dg, double db) {
    return std::sqrt(weightedSquare(dr, dg, db));
}

// The weights of red, green and blue as shares; they add up to 1.
inline constexpr std::array<double, 3> kColourWeights{double(kRedWeight) / kColourWeightsTotal,
                                                      double(kGreenWeight) / kColourWeightsTotal,
                                                      double(kBlueWeight) / kColourWeightsTotal};

}  // namespace lumacoil::photo
