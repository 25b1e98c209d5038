// A member triggered through a chain's combination moves its stamp on the counters' own period:
// near the wrap, a 16-bit subtraction would count a period of 65536 and put it a sample off.
#include <gtest/gtest.h>

#include <cstdint>

#include "emulator/combinationlink.h"

namespace Marlix::Emulator::combinationstamp {
namespace {

TEST(CombinationStamp, ShiftsWrapAtTheStampPeriod) {
    struct Case {
        uint16_t stamp;
        int64_t samples;
        uint16_t expected;
    };
    const Case cases[] = {
        {1000, -20, 980},
        {10, -20, 65525},   // below zero: from 65535 down
        {65530, 10, 5},     // past the top: 65535 counts as 0
        {65534, 1, 0},
        {0, -65535, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stampShifted(c.stamp, c.samples), c.expected) << c.stamp << " " << c.samples;
}

}  // namespace
}  // namespace Marlix::Emulator::combinationstamp
