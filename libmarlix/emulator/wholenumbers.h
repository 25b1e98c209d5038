#pragma once
// Rounding to whole numbers as std::nearbyint (to nearest, ties to even, under the default rounding
// mode) and std::floor give it, bit for bit, inline: on baseline x86-64 both are library calls,
// which the sample paths would pay for every sample and channel.
#include <cmath>

namespace Marlix::Emulator {

inline double nearestWhole(double x) {
    // From 2^52 on every double is whole; below it, adding 2^52 rounds away the fraction.
    constexpr double kWholeFrom = 4503599627370496.0;
    const double magnitude = std::abs(x);
    if (!(magnitude < kWholeFrom))
        return x;  // whole already, infinite or NaN
    return std::copysign((magnitude + kWholeFrom) - kWholeFrom, x);
}

inline double wholeBelow(double x) {
    const double nearest = nearestWhole(x);
    return nearest > x ? nearest - 1.0 : nearest;
}

}  // namespace Marlix::Emulator
