// The sample paths' inline rounding: the same bits as std::nearbyint and std::floor for every kind
// of value, so that no sample changes by taking it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "emulator/wholenumbers.h"

using namespace Marlix::Emulator;

namespace Marlix::Testing::wholenumbers {

std::vector<double> cases() {
    // From here on neighbouring doubles are at least 1 apart, so each is already whole. Just below
    // they are 0.5 apart: kWholeFrom - 0.5 is the last fraction, and a tie that goes to the even
    // 2^52.
    constexpr double kWholeFrom = 4503599627370496.0;  // 2^52
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -0.5,
                                  -1.5,
                                  -2.5,
                                  0.49999999999999994,
                                  -0.49999999999999994,
                                  0.3,
                                  -0.3,
                                  1e-300,
                                  -1e-300,
                                  std::numeric_limits<double>::denorm_min(),
                                  kWholeFrom - 0.5,
                                  kWholeFrom - 1.5,
                                  -(kWholeFrom - 0.5),
                                  std::nextafter(kWholeFrom, 0.0),
                                  kWholeFrom,
                                  kWholeFrom + 1.0,
                                  2.0 * kWholeFrom + 2.0,
                                  9.3e18,
                                  -9.3e18,
                                  32767.5,
                                  -32768.5,
                                  65535.49999999999,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // Fractions of all sizes on both sides of the ties.
    for (double x = -70000.0; x < 70000.0; x += 0.2500000001)
        values.push_back(x);
    return values;
}

// Keeps the sign of zero in the comparison: -0.3 rounds to -0.0, which == would accept as 0.0.
uint64_t bitsOf(double x) {
    return std::bit_cast<uint64_t>(x);
}

// std::nearbyint follows the current rounding mode; in the default one ties go to the even
// neighbour, so 2.5 gives 2 and 1.5 gives 2, where std::floor gives 2 and 1.
TEST(WholeNumbers, GiveTheBitsOfTheLibraryRounding) {
    for (const double x : cases()) {
        EXPECT_EQ(bitsOf(nearestWhole(x)), bitsOf(std::nearbyint(x))) << x;
        EXPECT_EQ(bitsOf(wholeBelow(x)), bitsOf(std::floor(x))) << x;
    }
}

// Only being NaN is required of these results, not a particular sign or payload, so NaN stays out
// of cases(), whose results must match bit for bit.
TEST(WholeNumbers, LeaveNotANumberSo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(nearestWhole(nan)));
    EXPECT_TRUE(std::isnan(wholeBelow(nan)));
}

}  // namespace Marlix::Testing::wholenumbers
