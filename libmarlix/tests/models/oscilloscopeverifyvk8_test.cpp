/*
 * Checks how requested settings for the VK8 oscilloscope become ones it can run: sample frequency,
 * record length, trigger delay and time-outs, safe-ground threshold, and which channels may be
 * used. A fixture writes a known calibration into the data block of the object under test, and the
 * expected frequencies and record lengths follow from it. The frequency, length and availability
 * calls take the mode, resolution and enabled channels as arguments, so a table row needs no
 * set-up of its own.
 */
#include "models/vk8/hardwareoscilloscopeverifyvk8.h"

#include "modelcapabilities.h"
#include "timingexpectations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

// Entry i stands for channel i. The lists need all four entries because the availability test
// indexes them with channels 0 to 3.
const std::vector<bool> kOne{true, false, false, false};
const std::vector<bool> kSecond{false, true, false, false};
const std::vector<bool> kTwo{true, true, false, false};
const std::vector<bool> kThree{true, true, true, false};
const std::vector<bool> kFour{true, true, true, true};
const std::vector<bool> kNone{false, false, false, false};

// A calibration of 1 GHz, 500 MHz and 200 MHz at 8 bits and 500, 200 and 100 MHz at 12 bits for one,
// two and more channels, and a memory of 256 000 000 samples.
class OscilloscopeVerifyVK8 : public testing::Test {
  protected:
    OscilloscopeVerifyVK8() {
        const double limits[] = {1e9, 500e6, 200e6, 500e6, 200e6, 100e6};
        for (std::size_t i = 0; i < 6; ++i) {
            // The offset steps by 8, the size of a double: 0, 8 and 16 take the 8-bit limits, 24,
            // 32 and 40 the 12-bit ones, so the order of the array matters.
            verify->data().setSampleFrequencyMax(8 * i, limits[i]);
        }
        verify->data().setMemorySamples(256000000);
    }

    VerifyOn<HardwareOscilloscopeVerifyVK8, OscilloscopeInfo> verify{fillVK8Oscilloscope};
};

// Divided clocks use the nearest whole divider: 30 MHz at 8 bits gives 200 / 30 = 6.67, so 7 and
// 28.57 MHz, while at 14 bits 100 / 30 = 3.33 gives 3 and 33.33 MHz. 150 MHz lies midway between
// 200 and 100, and 200 / 150 = 1.33 rounds to 1. The unsupported 10 bits yield 0.
TEST_F(OscilloscopeVerifyVK8, SampleFrequency) {
    const struct {
        std::uint8_t resolution;
        std::vector<bool> channels;
        double request;
        double expected;
    } cases[] = {
        {8, kOne, 700e6, 500e6},
        {8, kOne, 1e9, 1e9},
        {8, kTwo, 1e9, 500e6},
        {8, kFour, 1e9, 200e6},
        {8, kOne, 150e6, 200e6},
        {8, kOne, 30e6, 200e6 / 7},
        {12, kOne, 300e6, 200e6},
        {12, kOne, 1e9, 500e6},
        {12, kThree, 300e6, 100e6},
        {14, kTwo, 50e6, 50e6},
        {14, kOne, 30e6, 100e6 / 3},
        {16, kOne, 1e6, 6.25e6 / 6},
        {16, kOne, 10e6, 6.25e6},
        {10, kOne, 1e6, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(verify->verifySampleFrequency(c.request, kMeasureModeBlock, c.resolution, c.channels),
                         c.expected)
            << c.request << " at " << int{c.resolution} << " bits";
    }
    // Until the model fills the block nothing can be reached.
    const VerifyOn<HardwareOscilloscopeVerifyVK8, OscilloscopeInfo> unfilled(fillVK8Oscilloscope);
    EXPECT_EQ(unfilled->verifySampleFrequency(1e6, kMeasureModeBlock, 8, kOne), 0.0);
}

// The memory is split by one, two or four, three channels counting as four and none as one, and
// halved again above 8 bits: four channels at 16 bits get 256000000 / 4 / 2 = 32000000.
TEST_F(OscilloscopeVerifyVK8, ChannelsShareTheBlockMemory) {
    const struct {
        std::uint32_t mode;
        std::uint8_t resolution;
        std::vector<bool> channels;
        std::uint64_t expected;
    } cases[] = {
        {kMeasureModeBlock, 8, kOne, 256000000},    {kMeasureModeBlock, 8, kNone, 256000000},
        {kMeasureModeBlock, 8, kTwo, 128000000},    {kMeasureModeBlock, 8, kThree, 64000000},
        {kMeasureModeBlock, 12, kOne, 128000000},   {kMeasureModeBlock, 16, kFour, 32000000},
        {kMeasureModeStream, 16, kFour, 16777216},
    };
    // The request of 300000000 exceeds every expected value, so each row returns the limit itself.
    for (const auto& c : cases) {
        EXPECT_EQ(verify->verifyRecordLength(300000000, c.mode, c.resolution, c.channels), c.expected)
            << "mode " << c.mode << " at " << int{c.resolution} << " bits";
    }
}

// Times are rounded to whole samples or granules, limited, and returned in seconds. At 1 GHz a
// delay of 1.4 ns becomes one sample and 1.6 ns two; a time-out of 1 ns is raised to one granule,
// 8 ns, and 100 s stops at about 34.4 s. A time-out of -1 passes through unchanged.
TEST_F(OscilloscopeVerifyVK8, TriggerDelayTimeOutTimesAndSafeGround) {
    expectDelays(*verify, {
                              {1e-3, kMeasureModeStream, 1e9, 0.0},
                              {kMaxDouble, kMeasureModeBlock, 1e9, 8522825728 / 1e9},  // 2 x 4261412864 samples
                              {1.4e-9, kMeasureModeBlock, 1e9, 1e-9},
                              {1.6e-9, kMeasureModeBlock, 1e9, 2e-9},
                          });
    // Granules of 8 samples, from 1 to 2^32 - 1 of them.
    expectTimeOuts(*verify, {
                                {1e-9, kMeasureModeBlock, 1e9, 8e-9},
                                {100.0, kMeasureModeBlock, 1e9, 4294967295 / 1.25e8},
                                {1.0, kMeasureModeBlock, 1e9, 1.0},
                                {-1.0, kMeasureModeBlock, 1e9, -1.0},
                                {1.0, kMeasureModeStream, 1e9, 0.0},
                            });
    // At 1 GHz these are 1, 1000 and 1e9 samples: the first is raised to 8, the second kept, the
    // third cut to 2^26 - 1, about 67.1 ms.
    EXPECT_DOUBLE_EQ(verify->verifyChannelTriggerTime(0, 0, 1e-9, kMeasureModeBlock, 1e9, 0, 1), 8e-9);
    EXPECT_DOUBLE_EQ(verify->verifyChannelTriggerTime(0, 0, 1e-6, kMeasureModeBlock, 1e9, 0, 0), 1e-6);
    EXPECT_DOUBLE_EQ(verify->verifyChannelTriggerTime(0, 0, 1.0, kMeasureModeBlock, 1e9, 0, 0), 67108863 / 1e9);
    const struct {
        double request;
        double expected;
    } thresholds[] = {{0.054, 0.05}, {0.0789, 0.08}, {0.5, 0.1}, {0.001, 0.01}};
    // Thresholds go to the nearest 0.01 and stay within 0.01 to 0.1, so 0.054 falls to 0.05 and
    // 0.001 rises to 0.01.
    for (const auto& c : thresholds) {
        EXPECT_DOUBLE_EQ(verify->verifySafeGroundThreshold(2, c.request), c.expected) << c.request;
    }
}

// A band carries one, two or four channels. Below that number every channel is available, since
// one more could be added; exactly at it only the enabled ones are; beyond it none. At 8 bits and
// 500 MHz the number is two, hence the three different results for one, two and three enabled
// channels.
TEST_F(OscilloscopeVerifyVK8, ClockBandDecidesWhichChannelsRun) {
    enum Available { every, enabledOnly, none };
    const struct {
        std::uint8_t resolution;
        double sampleFrequency;
        std::vector<bool> channels;
        Available expected;
    } cases[] = {
        {8, 200e6, kFour, every},  // band 2
        {8, 500e6, kOne, every},  // band 1
        {8, 500e6, kTwo, enabledOnly},
        {8, 500e6, kThree, none},
        {8, 1e9, kNone, every},  // band 0
        {8, 1e9, kSecond, enabledOnly},
        {8, 1e9, kTwo, none},
        {12, 100e6, kFour, every},  // band 5
        {12, 200e6, kNone, every},  // band 4
        {12, 200e6, kTwo, enabledOnly},
        {12, 500e6, kOne, enabledOnly},  // band 3
        {12, 500e6, kTwo, none},
        {14, 1e9, kFour, every},
        {10, 1e6, kOne, none},  // band 6
    };
    for (const auto& c : cases) {
        for (std::uint16_t channel = 0; channel < 4; ++channel) {
            const bool expected = c.expected == every || (c.expected == enabledOnly && c.channels[channel]);
            // The resolution is printed through int because a stream would show a std::uint8_t as
            // a character.
            EXPECT_EQ(verify->isChannelAvailable(channel, kMeasureModeBlock, c.sampleFrequency, c.resolution,
                                                 c.channels),
                      expected)
                << "channel " << channel << " at " << c.sampleFrequency << ", " << int{c.resolution} << " bits";
            EXPECT_EQ(verify->isChannelTriggerAvailable(channel, kMeasureModeBlock, c.sampleFrequency,
                                                        c.resolution, c.channels),
                      expected)
                << "trigger of channel " << channel << " at " << c.sampleFrequency;
        }
    }
    // Streaming runs every channel, without channel triggers.
    EXPECT_TRUE(verify->isChannelAvailable(3, kMeasureModeStream, 1e9, 8, kFour));
    // Block mode allows channel 3 at this clock and resolution even with four channels enabled, so
    // the refusal comes from the mode.
    EXPECT_FALSE(verify->isChannelTriggerAvailable(3, kMeasureModeStream, 200e6, 8, kOne));
}

}  // namespace
