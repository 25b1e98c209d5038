/*
 * Checks the arithmetic that turns a requested sample frequency, time-out or sample count into the
 * divider, counter or clock code of several oscilloscope models. The functions are called directly
 * with numbers and need no emulated instrument. Most tests run a table of requests through one
 * function and compare both the code and the frequency really reached, since a code can be right
 * while the reported rate is wrong. The rows gather at rounding ties, counter limits and zero
 * requests, where a small change in the arithmetic shows first. The VK8 tests share a fixture with
 * six distinct calibrated limits.
 */
#include "models/lq930/samplefrequencylq930.h"
#include "models/triggertiming.h"
#include "models/vk1/samplefrequencyvk1.h"
#include "models/vk2/samplefrequencyvk2.h"
#include "models/vk7/sampleclockvk7.h"
#include "models/vk8/clockbandvk8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace Marlix;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SampleFrequencyVK1, PicksExactDividersElseTheNearestCountedClock) {
    const struct {
        std::uint8_t resolution;
        double request;
        double expected;
        // Where 0x40 is set, the upper 16 bits hold the count less one, except behind the divider
        // of 5. For 1 MHz that is 50 MHz / 2 / 25, with 24 = 0x18 in the upper half.
        std::uint32_t code;
    } cases[] = {
        {12, 12.5e6, 12.5e6, 0x24},  // divider 4 exactly
        {12, 50e6, 50e6, 0},
        {12, 60e6, 50e6, 0},
        // Dividers 2 and 4 both give 3.125 MHz with counts 8 and 4; the smaller divider keeps it.
        {12, 3e6, 3.125e6, 0x40 + 2 + (7 << 16)},
        {12, 1e6, 1e6, 0x180042},
        // Behind the divider of 5 the counter takes the count itself.
        {12, 3.3e6, 10e6 / 3, 0x40 + 6 + (3 << 16)},
        // 16 bits average 256 samples: 100 kHz asks for 25.6 MHz, beyond every divided clock but the first.
        {16, 100e3, 25e6 / 256, 0x42},
        {14, 1e6, 12.5e6 / 16, 0x42 + (1 << 16)},
        {8, 100e6, 100e6, 0},  // two interleaved converters at the full clock
        {8, 20e6, 20e6, 0x26},
    };
    for (const auto& c : cases) {
        // The argument goes in as the request and comes back as the frequency reached, so it needs
        // a fresh copy per row.
        double frequency = c.request;
        EXPECT_EQ(quantizeSampleFrequencyVK1(frequency, c.resolution), c.code)
            << c.request << " at " << int{c.resolution} << " bits";
        EXPECT_DOUBLE_EQ(frequency, c.expected) << c.request << " at " << int{c.resolution} << " bits";
    }
}

TEST(SampleFrequencyVK2, CountsAnEvenNumberOfClocks) {
    // The 100 MHz clock is counted in pairs and the counter holds the clocks less one. For 30 MHz,
    // 3.33 clocks are 1.67 pairs, rounded to 2, so 4 clocks give 25 MHz and the counter is 3. At
    // 14 bits 16 samples are averaged: 6 clocks x 16 = 96.
    const struct {
        std::uint8_t resolution;
        double request;
        double expected;
        std::uint32_t counter;
    } cases[] = {
        {12, 30e6, 25e6, 3},
        {12, 20e6, 100e6 / 6, 5},  // 2.5 half periods round away from zero to 3
        {12, 150e6, 50e6, 1},      // no clock count becomes 2
        {14, 1e6, 100e6 / 96, 5},
        {16, 100e3, 100e6 / 1024, 3},
        {12, 1e-3, 100e6 / 4294967296.0, 0xFFFFFFFF},  // at most 2^32 clocks
        {12, 0.0, 100e6 / 4294967296.0, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        double frequency = c.request;
        EXPECT_EQ(quantizeSampleFrequencyVK2(frequency, c.resolution), c.counter)
            << c.request << " at " << int{c.resolution} << " bits";
        EXPECT_DOUBLE_EQ(frequency, c.expected) << c.request << " at " << int{c.resolution} << " bits";
    }
}

TEST(TimeOutSamples, RoundsToWholeSamplesWithinTheCounter) {
    // Negative and NaN products must give 0, and large ones must stop at 2^32 - 1, before the
    // conversion to an integer, which is undefined for values out of range.
    const struct {
        double timeOut;
        double sampleFrequency;
        std::uint32_t expected;
    } cases[] = {
        {1.0, 1e6, 1000000},
        {2.5 / 1048576, 1048576, 3},  // half a sample rounds up
        {1e9, 1e6, 4294967295},
        {0.0, 1e6, 0},
        {-1.0, 1e6, 0},
        {kNaN, 1e6, 0},
        {1.0, 0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quantizeTimeOutSamples(c.timeOut, c.sampleFrequency), c.expected)
            << c.timeOut << " s at " << c.sampleFrequency;
    }
}

TEST(SampleClockVK7, DividerSkipsThree) {
    // When the ratio rounds to 3, the true ratio decides: above 3 the divider becomes 4, otherwise
    // 2. Ratios below 1 give 1, and a zero frequency ends at the largest divider.
    const struct {
        double clock;
        double frequency;
        std::uint32_t expected;
    } cases[] = {
        {100e6, 33e6, 4},  // 3.03
        {100e6, 34e6, 2},  // 2.94
        {100e6, 40e6, 2},  // 2.5 rounds to 3, which lies above 2.5
        {100e6, 20e6, 5},
        {100e6, 200e6, 1},
        {100e6, 1e-3, 4294967295},
        {100e6, 0.0, 4294967295},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quantizeDividerVK7(c.clock, c.frequency), c.expected) << c.clock << " / " << c.frequency;
    }
}

TEST(SampleClockVK7, TakesTheNearerClockAndThe100MHzOneOnATie) {
    // For 3 MHz the candidates are 200 MHz / 67 = 2.985 MHz and 100 MHz / 33 = 3.030 MHz; the
    // first is nearer, so the code is 1. For 70 MHz both clocks end at 100 MHz, which is a tie and
    // gives code 3.
    const struct {
        double request;
        double expected;
        std::uint32_t clockCode;
    } cases[] = {
        {1e6, 1e6, 3},
        {200e6 / 251, 200e6 / 251, 1},
        {3e6, 200e6 / 67, 1},
        {70e6, 100e6, 3},  // 200 MHz would need the divider 3
        {20e6, 20e6, 3},
        // The 100 MHz clock's divider stops at half the start's, whose slowest rate is 200 MHz's.
        {1e-3, 200e6 / 4294967295.0, 1},
    };
    for (const auto& c : cases) {
        std::uint32_t clockCode = 0;
        EXPECT_DOUBLE_EQ(quantizeSampleClockVK7(c.request, clockCode), c.expected) << c.request;
        EXPECT_EQ(clockCode, c.clockCode) << c.request;
    }
    std::uint32_t clockCode = 0;
    // Decimal values back up the table, whose expectations are written as divisions.
    EXPECT_NEAR(quantizeSampleClockVK7(200e6 / 251, clockCode), 796812.749, 1e-3);
    EXPECT_NEAR(quantizeSampleClockVK7(3e6, clockCode), 2985074.63, 1e-2);
}

TEST(SampleClockVK7, PaddedSampleCount) {
    // Two channels double the samples before the extra ones are added: 2 x 1000 + 248 = 2248. The
    // sum is rounded up, 10007 + 248 = 10255 to 10256, and is at least 1024, so 2 x 100 + 398 =
    // 598 becomes 1024.
    const struct {
        std::uint32_t samples;
        bool single;
        std::uint32_t extra;
        std::uint32_t expected;
    } cases[] = {
        {1000, true, 248, 1248},   {1000, false, 248, 2248},   {100, false, 398, 1024},
        {10007, true, 248, 10256}, {10080, false, 248, 20408}, {0, true, 0, 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paddedSampleCountVK7(c.samples, c.single, c.extra), c.expected)
            << c.samples << (c.single ? " single " : " two ") << c.extra;
    }
}

TEST(SampleFrequencyLQ930, TakesTheNearerBaseClockAnd250kHzOnATie) {
    const struct {
        double request;
        std::uint32_t divider;
        // 0 selects the 250 kHz clock and 1 the 200 kHz clock.
        std::uint8_t clockSelect;
    } cases[] = {
        {100e3, 2, 1},  // 250 kHz / 3 = 83.3 kHz against 200 kHz / 2
        {125e3, 2, 0},
        {50e3, 5, 0},  // 250 kHz / 5 and 200 kHz / 4 both hit it
        {90e3, 3, 0},
        {1.0, 250000, 0},
        {1e6, 1, 0},
        {0.0, 4294967294, 1},  // both at their largest divider, 200 kHz lies nearer to 0
    };
    for (const auto& c : cases) {
        // 7 is no clock code, so an output left unwritten fails the comparison.
        std::uint8_t clockSelect = 7;
        EXPECT_EQ(quantizeSampleFrequencyLQ930(c.request, clockSelect), c.divider) << c.request;
        EXPECT_EQ(clockSelect, c.clockSelect) << c.request;
    }
    EXPECT_DOUBLE_EQ(sampleFrequencyLQ930(2, 1), 100e3);
    EXPECT_DOUBLE_EQ(sampleFrequencyLQ930(3, 0), 250e3 / 3);
}

class ClockBandVK8 : public testing::Test {
  protected:
    ClockBandVK8() {
        // The first three limits belong to 8 bits, falling with the number of active channels; the
        // others belong to 12 bits, and the last also serves 14 and 16 bits. All differ, so a
        // mixed-up entry shows.
        const double limits[] = {1e9, 450e6, 180e6, 480e6, 190e6, 90e6};
        for (std::size_t i = 0; i < 6; ++i) {
            // The limits are addressed by byte offset, 8 bytes per double.
            data.setSampleFrequencyMax(8 * i, limits[i]);
        }
    }

    VerificationDataVK8 data;
};

TEST_F(ClockBandVK8, BandEdgesFromTheCalibrationOrFixed) {
    // A calibrated edge belongs to the slower band: 450 MHz is still band 1, 460 MHz is band 0.
    // The fixed edges lie higher, so 190 MHz moves from band 1 to band 2. At 14 and 16 bits the
    // band is 5 whatever the frequency, and an unsupported resolution gives band 6.
    const struct {
        std::uint8_t resolution;
        double frequency;
        bool fixed;
        std::uint32_t band;
        std::uint32_t clockMode;
    } cases[] = {
        {8, 180e6, false, 2, 2},  {8, 190e6, false, 1, 1}, {8, 190e6, true, 2, 2},  {8, 450e6, false, 1, 1},
        {8, 460e6, false, 0, 0},  {8, 460e6, true, 1, 1},  {8, 600e6, true, 0, 0},  {12, 90e6, false, 5, 3},
        {12, 95e6, false, 4, 2},  {12, 95e6, true, 5, 3},  {12, 190e6, false, 4, 2}, {12, 195e6, false, 3, 1},
        {12, 195e6, true, 4, 2},  {12, 250e6, true, 3, 1}, {14, 1e9, false, 5, 3},  {16, 1e9, true, 5, 3},
        {10, 1e6, false, 6, 4},
    };
    for (const auto& c : cases) {
        std::uint32_t band = 99;
        std::uint32_t clockMode = 99;
        clockBandVK8(data, band, clockMode, c.resolution, c.frequency, c.fixed);
        EXPECT_EQ(band, c.band) << c.frequency << " at " << int{c.resolution} << (c.fixed ? " fixed" : "");
        EXPECT_EQ(clockMode, c.clockMode) << c.frequency << " at " << int{c.resolution} << (c.fixed ? " fixed" : "");
    }
}

TEST_F(ClockBandVK8, HighestSampleFrequencyByResolutionAndActiveChannels) {
    // No active channel counts as one, and three count as four. At 16 bits the last limit is
    // divided by 16; an unsupported resolution gives 0.
    const struct {
        std::uint8_t resolution;
        std::uint8_t active;
        double expected;
    } cases[] = {
        {8, 0, 1e9},     {8, 1, 1e9},     {8, 2, 450e6},    {8, 3, 180e6},       {8, 4, 180e6},
        {12, 1, 480e6},  {12, 2, 190e6},  {12, 4, 90e6},    {14, 1, 90e6},       {14, 4, 90e6},
        {16, 1, 90e6 * 0.0625}, {10, 1, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(sampleFrequencyMaxVK8(data, c.resolution, c.active), c.expected)
            << int{c.resolution} << " bits, " << int{c.active} << " active";
    }
}

}  // namespace
