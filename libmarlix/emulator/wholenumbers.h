#pragma once
// Rounding to whole numbers as std::nearbyint (to nearest, ties to even, under the default rounding
// mode) and std::floor give it, bit for bit, inline: on baseline x86-64 both are library calls,
// which the sample paths would pay for every sample and channel.
#include <cmath>
#include <cstdint>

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

// The mask whose low bits give the remainder by count, of a negative index too, where count is a
// power of two above 1; else 0. A division per sample is dear on the sample paths.
inline uint64_t remainderMask(uint64_t count) {
    return count > 1 && (count & (count - 1)) == 0 ? count - 1 : 0;
}

}  // namespace Marlix::Emulator
