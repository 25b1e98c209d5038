/*
 * Checks how requested oscilloscope settings are cut to what an instrument can do. The fixture
 * describes a two-channel fake through its info structure, and each test asks the verify object
 * for the value that would really be used. Limits come from tables per mode and resolution, and in
 * stream mode also from the transfer rate and the driver's buffer. Automatic resolution and lists
 * of frequencies build on the single-frequency check, so a model that overrides that check changes
 * their results too.
 */
#include "hardware/hardwareoscilloscopeverify.h"

#include "fakes/fakeoscilloscope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

constexpr double kMaxDouble = std::numeric_limits<double>::max();
// One flag per channel, true for an enabled one. The number of true flags divides the stream
// buffer and the transfer rate.
const std::vector<bool> kBoth{true, true};
const std::vector<bool> kFirstChannelOnly{true, false};
const std::vector<bool> kNone{false, false};

// Resolutions 8, 12, 14 and 16 bits, 16 enhanced; the higher the resolution the slower.
class OscilloscopeVerify : public testing::Test {
  protected:
    OscilloscopeVerify() {
        OscilloscopeInfo& info = scope->info();
        info.measureModes = 0b11;
        info.resolutions = {8, 12, 14, 16};
        info.resolutionEnhanced = {false, false, false, true};
        // Indexed by measure mode, not by resolution: the 16-bit rows below reach 10,000,000
        // samples in stream mode and 1,000,000 in block mode. The block figure also serves as the
        // memory that segments share.
        info.recordLengthMax = {10'000'000, 1'000'000};
        // Each frequency table runs parallel to the resolutions: entry 1 is the limit at 12 bits,
        // here 20 MHz in stream mode.
        info.sampleFrequencyMax[kMeasureModeStream] = {50e6, 20e6, 10e6, 5e6};
        info.sampleFrequencyMin[kMeasureModeStream] = {10, 10, 10, 10};
        info.sampleFrequencyMax[kMeasureModeBlock] = {100e6, 50e6, 20e6, 10e6};
        info.sampleFrequencyMin[kMeasureModeBlock] = {100, 100, 100, 100};
        info.segmentCountMax = 1000;
        // Bytes per second over all enabled channels. Two channels at 2 bytes a sample leave 40e6
        // / 4 = 10 MHz each, and at 1 byte 20 MHz.
        info.streamDataRateMax = 40e6;
        info.streamBufferSize = 1'048'576;
        info.channels[0]->safeGroundThresholdMin = 0.5;
        info.channels[0]->safeGroundThresholdMax = 10;
    }

    // Writable on purpose: tests change limits between calls and expect the next check to use the
    // new values.
    OscilloscopeInfo& info() { return scope->info(); }
    const AbstractHardwareOscilloscopeVerify& verify() const { return *scope->getOscilloscopeVerify(); }

    // The initialiser runs before the constructor's body, so the info structure can be filled
    // there although this member is declared last.
    ObjectRef<FakeOscilloscope> scope{new FakeOscilloscope(2)};
};

TEST_F(OscilloscopeVerify, RecordLength) {
    // For 16 bits and two channels the stream limit is 1,048,576 / 2 records / 2 channels / 2
    // bytes = 131,072 samples. A request of 0 is raised to 1, whereas a result of 0 means that no
    // length is possible: an unknown mode, or a buffer of 3 bytes for a record that needs 8.
    const struct {
        std::uint64_t length;
        std::uint32_t mode;
        std::uint8_t resolution;
        std::vector<bool> channels;
        std::uint32_t streamBufferSize;
        std::uint64_t expected;
    } cases[] = {
        {0, kMeasureModeBlock, 12, kBoth, 1'048'576, 1},
        {500, kMeasureModeBlock, 12, kBoth, 1'048'576, 500},
        {5'000'000, kMeasureModeBlock, 16, kBoth, 1'048'576, 1'000'000},  // no buffer limit in block mode
        // A stream record of every active channel fits twice into the driver's buffer.
        {500'000, kMeasureModeStream, 16, kBoth, 1'048'576, 131'072},
        {500'000, kMeasureModeStream, 12, kBoth, 1'048'576, 131'072},  // 12 bits take 2 bytes
        {500'000, kMeasureModeStream, 8, kBoth, 1'048'576, 262'144},
        {500'000, kMeasureModeStream, 16, kFirstChannelOnly, 1'048'576, 262'144},
        {500'000, kMeasureModeStream, 16, kNone, 1'048'576, 262'144},  // none enabled counts as one
        {131'072, kMeasureModeStream, 16, kBoth, 1'048'576, 131'072},
        {0, kMeasureModeStream, 16, kBoth, 1'048'576, 1},
        {50'000'000, kMeasureModeStream, 16, kBoth, 0, 10'000'000},  // 0: no buffer limit
        {500'000, kMeasureModeStream, 16, kBoth, 3, 0},              // not even one sample fits
        {500, 2, 16, kBoth, 1'048'576, 0},                           // no such mode
    };
    for (const auto& c : cases) {
        info().streamBufferSize = c.streamBufferSize;
        EXPECT_EQ(verify().verifyRecordLength(c.length, c.mode, c.resolution, c.channels), c.expected)
            << c.length << " mode " << c.mode << " bits " << int{c.resolution};
    }
}

TEST_F(OscilloscopeVerify, SampleFrequency) {
    // The result is held between the table's minimum and the lower of the table's maximum and the
    // transfer limit. With 16 bits and two channels the transfer would allow 10 MHz, but the table
    // stops at 5 MHz. With one 8-bit channel it allows 40 MHz, so 30 MHz passes unchanged. An
    // answer of 0 marks a mode or resolution that does not exist.
    const struct {
        double frequency;
        std::uint32_t mode;
        std::uint8_t resolution;
        std::vector<bool> channels;
        double expected;
    } cases[] = {
        {20e6, kMeasureModeBlock, 10, kBoth, 0},  // no such resolution
        {20e6, 2, 8, kBoth, 0},                   // no such mode
        {5, kMeasureModeBlock, 12, kBoth, 100},
        {1e9, kMeasureModeBlock, 12, kBoth, 50e6},
        {20e6, kMeasureModeBlock, 16, kBoth, 10e6},
        {1234.5, kMeasureModeBlock, 14, kBoth, 1234.5},
        // Stream mode is also bound by the transfer rate: 2 bytes above 8 bits.
        {20e6, kMeasureModeStream, 12, kBoth, 10e6},
        {20e6, kMeasureModeStream, 8, kBoth, 20e6},
        {30e6, kMeasureModeStream, 8, kBoth, 20e6},
        {30e6, kMeasureModeStream, 8, kFirstChannelOnly, 30e6},
        {30e6, kMeasureModeStream, 8, kNone, 30e6},
        {kMaxDouble, kMeasureModeStream, 16, kBoth, 5e6},
        {1, kMeasureModeStream, 16, kBoth, 10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(verify().verifySampleFrequency(c.frequency, c.mode, c.resolution, c.channels),
                         c.expected)
            << c.frequency << " mode " << c.mode << " bits " << int{c.resolution};
    }
}

TEST_F(OscilloscopeVerify, SampleFrequencyOfAModeTheInstrumentLacks) {
    info().measureModes = 0b10;  // block only
    EXPECT_EQ(verify().verifySampleFrequency(1e6, kMeasureModeStream, 8, kBoth), 0.0);
    EXPECT_EQ(verify().verifySampleFrequency(1e6, kMeasureModeBlock, 8, kBoth), 1e6);
    // Only the entries for 8 and 12 bits remain. The 14-bit lookup would fall at index 2, past the
    // end, and must give 0 instead of reading there.
    info().sampleFrequencyMax[kMeasureModeBlock].resize(2);  // a table shorter than the resolutions
    EXPECT_EQ(verify().verifySampleFrequency(1e6, kMeasureModeBlock, 14, kBoth), 0.0);
}

TEST_F(OscilloscopeVerify, AutoResolution) {
    // The expected value is an index into the resolutions, not a bit count. The highest resolution
    // whose maximum still reaches the frequency wins: at 15 MHz in block mode 14 bits manage 20
    // MHz and 16 bits only 10, hence index 2. Index 0 is also the answer for an unknown mode.
    const struct {
        double frequency;
        std::uint32_t mode;
        std::uint32_t autoMode;
        std::vector<bool> channels;
        std::uint32_t expected;
    } cases[] = {
        // Above every maximum: only the lowest resolution reaches it.
        {1e9, kMeasureModeBlock, 1, kBoth, 0},
        {1e9, kMeasureModeBlock, 2, kBoth, 0},
        {100e6, kMeasureModeBlock, 1, kBoth, 0},
        {50e6, kMeasureModeBlock, 1, kBoth, 1},
        {15e6, kMeasureModeBlock, 1, kBoth, 2},
        {15e6, kMeasureModeBlock, 2, kBoth, 2},
        // The enhanced 16 bits only in mode 2.
        {5e6, kMeasureModeBlock, 1, kBoth, 2},
        {5e6, kMeasureModeBlock, 2, kBoth, 3},
        {10e6, kMeasureModeBlock, 2, kBoth, 3},
        // The transfer rate lowers the stream maxima: 12 and 14 bits reach only 10 MHz with two channels.
        {10e6, kMeasureModeStream, 1, kBoth, 2},
        {15e6, kMeasureModeStream, 1, kBoth, 0},
        {15e6, kMeasureModeStream, 1, kFirstChannelOnly, 1},
        {1e6, 2, 1, kBoth, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findAutoResolutionIndex(verify(), c.frequency, c.mode, c.autoMode, c.channels), c.expected)
            << c.frequency << " mode " << c.mode << " auto " << c.autoMode;
    }
}

TEST_F(OscilloscopeVerify, AutoResolutionPrefersAHigherResolutionAsFastAsTheLowest) {
    // No resolution reaches 1 GHz, so the fastest one is taken, and among equally fast ones the
    // highest. 12 bits tie with 8 here. In the second table the enhanced 16 bits tie as well, but
    // count only in auto mode 2.
    info().sampleFrequencyMax[kMeasureModeBlock] = {100e6, 100e6, 20e6, 10e6};
    EXPECT_EQ(findAutoResolutionIndex(verify(), 1e9, kMeasureModeBlock, 1, kBoth), 1u);
    info().sampleFrequencyMax[kMeasureModeBlock] = {100e6, 100e6, 20e6, 100e6};
    EXPECT_EQ(findAutoResolutionIndex(verify(), 1e9, kMeasureModeBlock, 1, kBoth), 1u);
    EXPECT_EQ(findAutoResolutionIndex(verify(), 1e9, kMeasureModeBlock, 2, kBoth), 3u);
}

TEST_F(OscilloscopeVerify, SeveralSampleFrequencies) {
    // The list is rewritten in place. With auto mode 1 the passed 16 bits do not matter, as each
    // frequency gets its own resolution: 1 GHz falls to the 100 MHz of 8 bits, and 15 MHz is kept
    // by 14 bits. With auto mode 0 the 16-bit limit of 10 MHz holds for the whole list.
    std::vector<double> automatic{1e9, 15e6, 5e6, 5};
    verify().verifySampleFrequencies(automatic.data(), 4, kMeasureModeBlock, 1, 16, kBoth);
    EXPECT_THAT(automatic, testing::ElementsAre(100e6, 15e6, 5e6, 100));

    std::vector<double> fixed{1e9, 15e6, 5e6, 5};
    verify().verifySampleFrequencies(fixed.data(), 4, kMeasureModeBlock, 0, 16, kBoth);
    EXPECT_THAT(fixed, testing::ElementsAre(10e6, 10e6, 5e6, 100));

    std::vector<double> partial{1e9, 1e9};
    // The count is 1, so the second entry must stay as it was.
    verify().verifySampleFrequencies(partial.data(), 1, kMeasureModeBlock, 0, 8, kBoth);
    EXPECT_THAT(partial, testing::ElementsAre(100e6, 1e9));
}

// A model whose quantiser halves every maximum: the base routines must ask the model's version.
class HalvingVerify : public AbstractHardwareOscilloscopeVerify {
  public:
    using AbstractHardwareOscilloscopeVerify::AbstractHardwareOscilloscopeVerify;
    double verifySampleFrequency(double frequency, std::uint32_t mode, std::uint8_t resolution,
                                 const std::vector<bool>& channels) const override {
        // Asking the base for the largest double yields its maximum for this mode and resolution.
        // The qualified name is needed, since a plain call would come back here without end. A
        // base answer of 0 stays 0 after halving, so refusals survive.
        return std::min(
            frequency,
            AbstractHardwareOscilloscopeVerify::verifySampleFrequency(kMaxDouble, mode, resolution, channels) / 2);
    }
    bool isChannelAvailable(std::uint16_t channel, std::uint32_t, double, std::uint8_t,
                            const std::vector<bool>&) const override {
        return channel == 0;
    }
};

TEST_F(OscilloscopeVerify, ModelQuantisersApply) {
    // The replacement reads the same info structure, so the fixture's limits stay in force beneath
    // the halving.
    scope->useVerify(new HalvingVerify(&scope->getOscilloscopeInfo()));
    // Halved block maxima: 50, 25, 10 and 5 MHz.
    EXPECT_EQ(findAutoResolutionIndex(verify(), 25e6, kMeasureModeBlock, 1, kBoth), 1u);
    std::vector<double> frequencies{1e9, 25e6};
    verify().verifySampleFrequencies(frequencies.data(), 2, kMeasureModeBlock, 1, 8, kBoth);
    EXPECT_THAT(frequencies, testing::ElementsAre(50e6, 25e6));
    EXPECT_TRUE(verify().isChannelTriggerAvailable(0, kMeasureModeBlock, 1e6, 8, kBoth));
    // Channel 1 is refused solely through the overridden channel check; with the base version the
    // same question is answered with true in a later test.
    EXPECT_FALSE(verify().isChannelTriggerAvailable(1, kMeasureModeBlock, 1e6, 8, kBoth));
}

TEST_F(OscilloscopeVerify, SegmentCount) {
    // The count is held between 1 and the smaller of the segment maximum and memory / length:
    // 1,000,000 / 400,000 gives 2. A record length of 0 skips the memory limit, which avoids a
    // division by zero and leaves 7 as 7.
    const struct {
        std::uint32_t count;
        std::uint64_t recordLength;
        std::uint32_t expected;
    } cases[] = {
        {0, 1000, 1},
        {0, 0, 1},
        {5, 1000, 5},
        {7, 0, 7},
        {2000, 100, 1000},   // at most the segment maximum
        {500, 10'000, 100},  // cut to memory / length
        {3, 400'000, 2},
        {1, 2'000'000, 1},            // not even one fits: still one
        {UINT32_MAX, UINT64_MAX, 1},  // the product would overflow
        {UINT32_MAX, 1, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verify().verifySegmentCount(c.count, c.recordLength), c.expected)
            << c.count << " x " << c.recordLength;
    }
}

TEST_F(OscilloscopeVerify, TriggerTimeOutDelayAndTimes) {
    // In block mode -1 passes through as a value of its own, while other negative values and NaN
    // become 0. Stream mode turns even -1 into 0.
    const struct {
        double timeOut;
        std::uint32_t mode;
        double expected;
    } timeOuts[] = {
        {-1, kMeasureModeBlock, -1},     {-5, kMeasureModeBlock, 0},   {-0.5, kMeasureModeBlock, 0},
        {NAN, kMeasureModeBlock, 0},     {0, kMeasureModeBlock, 0},    {2.5, kMeasureModeBlock, 2.5},
        {kMaxDouble, kMeasureModeBlock, kMaxDouble}, {2.0, kMeasureModeStream, 0}, {-1, kMeasureModeStream, 0},
    };
    for (const auto& c : timeOuts) {
        EXPECT_EQ(verify().verifyTriggerTimeOut(c.timeOut, c.mode, 1e6), c.expected)
            << c.timeOut << " " << c.mode;
    }
    EXPECT_EQ(verify().verifyTriggerDelay(kMaxDouble, kMeasureModeBlock, 1e6), 0.0);
    EXPECT_EQ(verify().verifyChannelTriggerTime(0, 0, -1e-3, kMeasureModeBlock, 1e6, 0, 0), 0.0);
    EXPECT_EQ(verify().verifyChannelTriggerTime(0, 1, 0.25, kMeasureModeBlock, 1e6, 0, 0), 0.25);
}

TEST_F(OscilloscopeVerify, SafeGroundThresholdAndChannelAvailability) {
    EXPECT_EQ(verify().verifySafeGroundThreshold(0, 0.1), 0.5);
    EXPECT_EQ(verify().verifySafeGroundThreshold(0, 5), 5.0);
    EXPECT_EQ(verify().verifySafeGroundThreshold(0, 20), 10.0);
    // Two channels make index 2 the first one outside. The answer is 0, not a value clamped to
    // some other channel's range.
    EXPECT_EQ(verify().verifySafeGroundThreshold(2, 5), 0.0);  // no such channel

    EXPECT_TRUE(verify().isChannelAvailable(1, kMeasureModeStream, 1e6, 8, kBoth));
    EXPECT_TRUE(verify().isChannelTriggerAvailable(1, kMeasureModeBlock, 1e6, 8, kBoth));
    // The same channel is available in stream mode, as checked above, but triggering on it is not.
    EXPECT_FALSE(verify().isChannelTriggerAvailable(1, kMeasureModeStream, 1e6, 8, kBoth));
}

}  // namespace
