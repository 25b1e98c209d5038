// A member triggered through a chain's combination moves its stamp on the counters' own period:
// near the wrap, a 16-bit subtraction would count a period of 65536 and put it a sample off. A slave
// finds its master's start instant on the grid of their common sample clock however long emulated
// time has run: a sample later, it would never be armed with the master, whose forced trigger and
// time-out then never come.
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

TEST(CombinationGrid, AGridInstantIsItsOwnSampleAfterHoursAtTheHighestRates) {
    // 144.016476395 s at 200 MHz: a master's start a slave once put a sample later.
    EXPECT_EQ(gridSampleAt(28803295279.0 / 2e8, 2e8), 28803295279u);
    for (const double frequency : {1e6, 1e8, 2e8, 1e9}) {
        for (const double seconds : {1.0, 30.0, 144.0, 3600.0, 36000.0}) {
            const auto first = static_cast<uint64_t>(seconds * frequency);
            for (uint64_t k = first; k < first + 2000; ++k) {
                const double instant = static_cast<double>(k) / frequency;
                ASSERT_EQ(gridSampleAt(instant, frequency), k) << frequency << " Hz, " << instant << " s";
            }
        }
    }
    // Between instants: the next one.
    EXPECT_EQ(gridSampleAt(144.0160000025, 2e8), 28803200001u);
}

}  // namespace
}  // namespace Marlix::Emulator::combinationstamp
