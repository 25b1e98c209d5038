/*
 * Checks four small number helpers against fixed expectations: rounding up to a power of two,
 * counting true flags, sizing a generator buffer and comparing packed versions. Most cases sit in
 * local tables that one loop walks, streaming the row's inputs into the failure message. The tests
 * share no state, so they can run in any order.
 */
#include "base/numberutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Marlix::Common;

namespace {

TEST(NextPowerOfTwo, Table) {
    const struct {
        std::uint32_t x;
        std::uint32_t expected;
    } cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {1000, 1024},
        {1024, 1024},
        {1025, 2048},
        {0x7FFFFFFFu, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0},
        {UINT32_MAX, 0},  // no 32-bit answer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextPowerOfTwo(c.x), c.expected) << c.x;
    }
}

TEST(NextPowerOfTwo, ExactAroundEveryPower) {
    for (std::uint32_t bit = 1; bit < 32; ++bit) {
        const std::uint32_t power = 1u << bit;
        EXPECT_EQ(nextPowerOfTwo(power), power) << bit;
        // For bit 1 the value below the power is 1, itself a power of two, so it stays 1. From bit
        // 2 on the value rounds up: 3 gives 4, 7 gives 8.
        EXPECT_EQ(nextPowerOfTwo(power - 1), power - 1 == 1 ? 1u : power) << bit;
        if (bit < 31) {
            EXPECT_EQ(nextPowerOfTwo(power + 1), power << 1) << bit;
        }
    }
}

TEST(NextPowerOfTwo, OrOne) {
    EXPECT_EQ(nextPowerOfTwoOrOne(0), 1u);
    EXPECT_EQ(nextPowerOfTwoOrOne(5), 8u);
}

TEST(CountSetBits, CountsTrueEntries) {
    EXPECT_EQ(countSetBits({}), 0u);
    EXPECT_EQ(countSetBits({false, false}), 0u);
    EXPECT_EQ(countSetBits({true, false, true, true}), 3u);
    EXPECT_EQ(countSetBits(std::vector<bool>(100, true)), 100u);
}

TEST(GeneratorBufferLength, Table) {
    // The further the symmetry lies from 0.5, the longer the buffer: type 1 goes from 32768 at 0.5
    // to 65536 at 0.75 and 0x40000 at 0.0625. At 0.05 it stays at 0x40000, which is also expected
    // for 0, 1, -0.1 and NaN.
    const struct {
        std::uint32_t type;
        double symmetry;
        std::uint32_t expected;
    } cases[] = {
        {0, 0.5, 65536},    {1, 0.5, 32768},      {0, 0.25, 131072},  {1, 0.75, 65536},  {1, 0.3, 65536},
        {0, 0.9, 0x40000},  {1, 0.0625, 0x40000}, {1, 0.05, 0x40000}, {0, 0.0, 0x40000}, {0, 1.0, 0x40000},
        {0, -0.1, 0x40000}, {0, NAN, 0x40000},    {3, 0.5, 2},        {4, 0.5, 0x40000}, {2, 0.1, 1024},
        {5, 0.5, 1024},     {6, 0.5, 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(generatorBufferLength(c.type, c.symmetry), c.expected) << c.type << " " << c.symmetry;
    }
}

constexpr std::uint64_t version(std::uint64_t major, std::uint64_t minor, std::uint64_t revision,
                                std::uint64_t build) {
    return major << 48 | minor << 32 | revision << 16 | build;
}

// Major and minor must match exactly and the revision must be at least the required one. A newer
// minor is refused just like an older one.
TEST(IsVersionCompatible, Table) {
    const struct {
        std::uint64_t required;
        std::uint64_t actual;
        bool expected;
    } cases[] = {
        {version(1, 2, 3, 0), version(1, 2, 4, 0), true},
        {version(1, 2, 3, 0), version(1, 3, 0, 0), false},
        {version(1, 2, 3, 0), version(1, 2, 3, 0), true},
        {version(1, 2, 3, 0), version(1, 2, 2, 9), false},
        {version(1, 2, 3, 9), version(1, 2, 3, 0), true},  // build ignored
        {version(1, 2, 3, 0), version(2, 2, 3, 0), false},
        {version(1, 2, 3, 0), version(1, 1, 9, 0), false},
        {version(0, 2, 0, 2), version(0, 2, 0xFFFF, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isVersionCompatible(c.required, c.actual), c.expected)
            << std::hex << c.required << " " << c.actual;
    }
}

}  // namespace
