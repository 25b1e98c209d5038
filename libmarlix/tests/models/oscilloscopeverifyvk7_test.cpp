/*
 * Checks how requested VK7 settings are turned into values the instrument can deliver: sample
 * frequency, record length, trigger delay, time-out, trigger time and the channels that stay
 * usable. The object under test takes its limits from a capability record and from a small block
 * of verification data. The fixture writes the default limits into that block before each test,
 * and some tests then change a limit and ask again, so the answers have to follow the block's
 * current content. No instrument takes part.
 */
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"

#include "modelcapabilities.h"
#include "timingexpectations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Marlix;
using namespace Marlix::ModelTests;

namespace {

// The VK7 as its default calibration leaves it: 500 MHz at 8 and 12 bits, 200 MHz with both
// channels, 100 MHz at 14 bits.
class OscilloscopeVerifyVK7 : public testing::Test {
  protected:
    OscilloscopeVerifyVK7() {
        data().setSampleFrequencyMax(500e6);
        data().setSampleFrequencyMaxTwoChannels(200e6);
        data().setSampleFrequencyMax14Bit(100e6);
        data().setExtraMemorySamples(248);
    }

    // Gives access to the block inside the object under test, so a value set here takes effect on
    // the next verify call. Changes last until the test ends, as each test gets its own fixture.
    VerificationDataVK7& data() { return verify->data(); }

    VerifyOn<HardwareOscilloscopeVerifyVK7, OscilloscopeInfo> verify{fillVK7Oscilloscope};
};

TEST_F(OscilloscopeVerifyVK7, SampleFrequency) {
    const struct {
        std::uint32_t mode;
        std::uint8_t resolution;
        std::vector<bool> channels;
        double request;
        // Calibrated limit for two channels in this row. It also matters for channel 0 alone: a
        // 400 MHz request becomes 500 MHz or 200 MHz depending on the row's other values.
        double twoChannelMax;
        // At 16 bits the result is 6.25 MHz over a whole number: 200 kHz asks for 31.25 and gets
        // 31, and the divider ends at 0x7FFFFFF. At 14 bits 33 MHz asks for 100 MHz / 3.03; a
        // divider of 3 is not available, so 4 gives 25 MHz. An unsupported resolution gives 0.
        double expected;
    } cases[] = {
        // Channel 1 in use keeps half the converters: at most 200 MHz.
        {kMeasureModeBlock, 8, kBothChannels, 400e6, 500e6, 200e6},
        {kMeasureModeBlock, 8, kChannel0, 400e6, 500e6, 500e6},
        {kMeasureModeBlock, 8, kChannel1, 400e6, 500e6, 200e6},
        {kMeasureModeBlock, 8, kChannel0, 300e6, 200e6, 200e6},
        {kMeasureModeBlock, 8, kChannel0, 120e6, 200e6, 100e6},
        {kMeasureModeBlock, 12, kBothChannels, 200e6, 200e6, 200e6},
        {kMeasureModeBlock, 12, kBothChannels, 400e6, 150e6, 100e6},  // the calibrated two-channel limit
        {kMeasureModeBlock, 14, kBothChannels, 50e6, 20e6, 50e6},  // that limit holds at 12 bits or less
        {kMeasureModeBlock, 16, kBothChannels, 200e3, 200e6, 6.25e6 / 31},
        {kMeasureModeBlock, 16, kBothChannels, 500e3, 200e6, 6.25e6 / 13},  // 12.5 rounds up
        {kMeasureModeBlock, 16, kBothChannels, 1e6, 200e6, 6.25e6 / 6},
        {kMeasureModeBlock, 16, kBothChannels, 5e6, 200e6, 6.25e6},
        {kMeasureModeBlock, 16, kBothChannels, 1e-3, 200e6, 6.25e6 / 0x7FFFFFF},
        {kMeasureModeBlock, 14, kBothChannels, 20e6, 200e6, 20e6},
        {kMeasureModeBlock, 14, kBothChannels, 33e6, 200e6, 25e6},
        {kMeasureModeBlock, 12, kBothChannels, 1e6, 200e6, 1e6},
        {kMeasureModeBlock, 12, kBothChannels, 200e6 / 251, 200e6, 200e6 / 251},
        {kMeasureModeBlock, 8, kChannel0, 3e6, 200e6, 200e6 / 67},
        {kMeasureModeBlock, 8, kChannel0, 70e6, 200e6, 100e6},
        {kMeasureModeStream, 8, kChannel0, 400e6, 200e6, 4e7},
        {kMeasureModeStream, 16, kBothChannels, 5e6, 200e6, 6.25e6},
        {kMeasureModeBlock, 10, kChannel0, 1e6, 200e6, 0.0},
    };
    for (const auto& c : cases) {
        // Set for every row, so that no row inherits the limit of the one before.
        data().setSampleFrequencyMaxTwoChannels(c.twoChannelMax);
        EXPECT_DOUBLE_EQ(verify->verifySampleFrequency(c.request, c.mode, c.resolution, c.channels), c.expected)
            << c.request << " in mode " << c.mode << " at " << int{c.resolution} << " bits, channels "
            << c.channels[0] << c.channels[1];
    }
}

TEST_F(OscilloscopeVerifyVK7, BothChannelsShareTheBlockMemory) {
    // One channel alone may use all 67107840 samples, whichever it is; two get 33553920 each. A
    // shorter request such as 10080 passes unchanged. Streams do not use this memory and have
    // their own limit of 8388608 samples.
    const struct {
        std::uint64_t length;
        std::uint32_t mode;
        std::vector<bool> channels;
        std::uint64_t expected;
    } cases[] = {
        {100000000, kMeasureModeBlock, kBothChannels, 67107840 / 2},
        {100000000, kMeasureModeBlock, kChannel0, 67107840},
        {100000000, kMeasureModeBlock, kChannel1, 67107840},
        {10080, kMeasureModeBlock, kBothChannels, 10080},
        {100000000, kMeasureModeStream, kBothChannels, 8388608},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify->verifyRecordLength(c.length, c.mode, 16, c.channels), c.expected)
            << c.length << " in mode " << c.mode << ", channels " << c.channels[0] << c.channels[1];
    }
}

// Delays round to whole samples: 1234.5678 become 1235 at 1 MHz. Time-outs are only held to their
// limits: 10000 s stops at 4 x (2^31 - 1) = 8589934588 samples, and 1 ns at 500 MHz rises to 2 x 8
// = 16 samples, or 32 ns. A negative delay becomes 0, whereas a time-out of -1 is passed through.
TEST_F(OscilloscopeVerifyVK7, TriggerDelayTimeOutAndTimesCountedByTheFpga) {
    expectDelays(*verify, {
                              {1e-3, kMeasureModeStream, 1e6, 0.0},
                              {1.2345678e-3, kMeasureModeBlock, 1e6, 1.235e-3},
                              {kMaxDouble, kMeasureModeBlock, 1e6, 17112760320 / 1e6},  // 4 x 4278190080 samples
                              {-1.0, kMeasureModeBlock, 1e6, 0.0},
                              {1.0, kMeasureModeBlock, 0.0, 0.0},
                          });
    // Granules of 4 samples, of 8 at the full 500 MHz; from 2 to 2^31 - 1 of them, not rounded.
    expectTimeOuts(*verify, {
                                {10000.0, kMeasureModeBlock, 1e6, 8589.934588},
                                {1e-9, kMeasureModeBlock, 500e6, 32e-9},
                                {1e-9, kMeasureModeBlock, 1e6, 8e-6},
                                {1.2345678, kMeasureModeBlock, 1e6, 1.2345678},
                                {-1.0, kMeasureModeBlock, 1e6, -1.0},
                                {0.0, kMeasureModeBlock, 1e6, 0.0},
                                {2.0, kMeasureModeStream, 1e6, 0.0},
                                {2.0, kMeasureModeBlock, 0.0, 0.0},
                            });
    // At least 8 samples, 9 with condition 1, at most 2^26 - 1.
    const struct {
        double request;
        std::uint32_t condition;
        // One sample lasts a microsecond here, so 20.4 us round to 20 samples and 20.6 us to 21,
        // while 100 s stops at 67108863 samples. A negative time gives the minimum and not 0.
        double expected;
    } times[] = {
        {1e-6, 0, 8e-6},  {1e-6, 1, 9e-6},      {-1.0, 0, 8e-6},
        {20.4e-6, 0, 20e-6}, {20.6e-6, 2, 21e-6}, {100.0, 0, 67.108863},
    };
    for (const auto& c : times) {
        EXPECT_DOUBLE_EQ(verify->verifyChannelTriggerTime(0, 0, c.request, kMeasureModeBlock, 1e6, 0, c.condition),
                         c.expected)
            << "trigger time " << c.request << " with condition " << c.condition;
    }
}

TEST_F(OscilloscopeVerifyVK7, ChannelsLeftAvailable) {
    // What counts for a stream is bytes per second: 20 MHz is 2e7 at 8 bits and leaves room for
    // the other channel, but 4e7 at 16 bits and does not. When both channels are already in use at
    // that rate, both stay available.
    const struct {
        std::uint32_t mode;
        double sampleFrequency;
        std::uint8_t resolution;
        std::vector<bool> channels;
        bool channel0;
        bool channel1;
    } cases[] = {
        // In block mode channel 0 takes every converter from the single-channel maximum on.
        {kMeasureModeBlock, 500e6, 8, kChannel0, true, false},
        {kMeasureModeBlock, 500e6, 8, kBothChannels, true, false},
        {kMeasureModeBlock, 200e6, 8, kChannel0, true, true},
        // A lone stream faster than half the transfer rate keeps the transfer to itself.
        {kMeasureModeStream, 2e7, 16, kChannel0, true, false},
        {kMeasureModeStream, 2e7, 16, kChannel1, false, true},
        {kMeasureModeStream, 6.25e6, 16, kChannel0, true, true},
        {kMeasureModeStream, 2e7, 8, kChannel0, true, true},
        {kMeasureModeStream, 4e7, 8, kChannel0, true, false},
        {kMeasureModeStream, 2e7, 16, kBothChannels, true, true},
        {kMeasureModeStream, 2e7, 16, kNoChannel, true, true},
    };
    for (const auto& c : cases) {
        // Both channels are asked about for each row, the one in use as well as the idle one.
        for (std::uint16_t channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(verify->isChannelAvailable(channel, c.mode, c.sampleFrequency, c.resolution, c.channels),
                      channel == 0 ? c.channel0 : c.channel1)
                << "channel " << channel << " in mode " << c.mode << " at " << c.sampleFrequency << ", "
                << int{c.resolution} << " bits, channels " << c.channels[0] << c.channels[1];
        }
    }
    // The block limit follows the calibration.
    data().setSampleFrequencyMax(400e6);
    // 400 MHz is now the single-channel maximum, so it takes the converters of channel 1, which
    // 200 MHz still leaves free.
    EXPECT_FALSE(verify->isChannelAvailable(1, kMeasureModeBlock, 400e6, 8, kChannel0));
    EXPECT_TRUE(verify->isChannelAvailable(1, kMeasureModeBlock, 200e6, 8, kChannel0));
    // As a trigger source, channel 1 is lost under the same condition as for measuring.
    EXPECT_FALSE(verify->isChannelTriggerAvailable(1, kMeasureModeBlock, 400e6, 8, kChannel0));
    // In stream mode even the channel in use cannot trigger.
    EXPECT_FALSE(verify->isChannelTriggerAvailable(0, kMeasureModeStream, 1e6, 8, kChannel0));
}

}  // namespace
