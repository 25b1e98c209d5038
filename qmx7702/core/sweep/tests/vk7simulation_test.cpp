/*
 * Checks a simulated two-channel instrument by setting it up, fetching records and comparing them
 * with what its drawn receiver gain and phase predict. tune makes the settings, and acquire then
 * fetches a record and packs it for TTransform. Both need the same frequencies, because acquire
 * takes them as arguments and does not ask the simulation. Setting the amplitude draws a new gain
 * and phase, so those two are read after the last amplitude setting.
 */
#include "core/sweep/vk7simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/sweep/scopedata.h"
#include "core/sweep/transform.h"

namespace {

// One acquisition of the simulation turned into a hand-over record.
TScopeData acquire(TVK7Simulation& sim, double sampleFrequency, double frequency, std::int32_t length) {
    std::vector<float> receiver(length);
    std::vector<float> source(length);
    // The count goes in as the number of samples wanted and comes back as the number delivered.
    std::uint64_t count = length;
    EXPECT_TRUE(sim.GetData2Ch(receiver, source, count));
    EXPECT_EQ(count, static_cast<std::uint64_t>(length));
    TScopeData data;
    data.Frequency = frequency;
    // One average and repetition 1 make the transform fill its first slot and take its means over
    // that slot alone.
    data.Averages = 1;
    data.Repetition = 1;
    data.SampleFrequency = sampleFrequency;
    // Left unrounded: 1e6 / 3e4 gives 33.33 samples per period, and rounding it would move the bin
    // off the signal.
    data.SamplesPerPeriod = sampleFrequency / frequency;
    data.SamplesPerRecord = length;
    data.RecordLength = length;
    // GetData2Ch takes the receiver first, but a sample pair holds the source first.
    for (std::int32_t i = 0; i < length; ++i)
        data.Samples.push_back({source[i], receiver[i]});
    return data;
}

// The parameters are taken by value, so whatever a setter writes back stays in these copies and
// cannot reach the caller.
void tune(TVK7Simulation& sim, double amplitude, double sampleFrequency, double frequency) {
    EXPECT_TRUE(sim.SetAmplitude(amplitude));
    EXPECT_TRUE(sim.SetSampleFrequency(sampleFrequency));
    EXPECT_TRUE(sim.SetFrequency(frequency));
}

}  // namespace

TEST(VK7Simulation, IdentifiesAsLibraryVersion0722WithOneInstrument) {
    TVK7Simulation sim(1);
    EXPECT_EQ(sim.GetLibraryVersion(), 0x0000000700020002u);
    EXPECT_EQ(sim.GetDeviceCount(), 1u);
    EXPECT_TRUE(sim.Open());
    EXPECT_FALSE(sim.IsRemoved());
    EXPECT_FALSE(sim.IsScopeRemoved());
    EXPECT_FALSE(sim.IsGeneratorRemoved());
    EXPECT_EQ(sim.GetLastStatus(), 0);
    EXPECT_TRUE(sim.GetLastStatusText().empty());

    // Different start values, so the equality below can hold only if the call wrote at least one
    // of them.
    std::uint32_t scope = 0, generator = 1;
    EXPECT_TRUE(sim.GetSerialNumber(scope, generator));
    EXPECT_EQ(scope, generator);
    EXPECT_NE(scope, 0u);

    std::uint16_t inputs = 0;
    std::uint32_t levels = 0;
    EXPECT_TRUE(sim.GetTriggerInputCount(inputs));
    EXPECT_TRUE(sim.GetChannelTriggerLevelCount(kSourceChannel, levels));
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(levels, 2u);
    // Starts as false so that the check below proves the call wrote to it.
    bool ready = false;
    EXPECT_TRUE(sim.IsDataReady(ready));
    EXPECT_TRUE(ready);
}

TEST(VK7Simulation, CalibrationDateIsTheMomentOfTheQuery) {
    TVK7Simulation sim(1);
    // The clock is read on both sides of the query, so the test needs no fixed date and allows for
    // any time the query takes.
    const TDateTime before = Now();
    TDateTime scope = 0, generator = 0;
    ASSERT_TRUE(sim.GetCalibrationDate(scope, generator));
    const TDateTime after = Now();
    EXPECT_GE(scope, before);
    EXPECT_LE(scope, after);
    EXPECT_EQ(scope, generator);
}

TEST(VK7Simulation, SettersHandBackTheirValueAndGettersLeaveTheCallersValue) {
    TVK7Simulation sim(1);
    double range = 4.0;
    EXPECT_TRUE(sim.SetChannelRange(kReceiverChannel, range));
    EXPECT_EQ(range, 4.0);
    // No range would be negative, so −1 still standing after a successful call shows that the
    // getter did not touch it.
    double readBack = -1.0;
    EXPECT_TRUE(sim.GetChannelRange(kReceiverChannel, readBack));
    EXPECT_EQ(readBack, -1.0);
    std::uint64_t length = 2600;
    EXPECT_TRUE(sim.SetRecordLength(length));
    EXPECT_EQ(length, 2600u);
    bool on = true;
    EXPECT_TRUE(sim.SetOutputOn(on));
    EXPECT_TRUE(on);

    // Resolution and amplitude, unlike the channel range, are read back. Each variable is zeroed
    // in between so that the expected value can only come from the getter.
    std::uint8_t bits = 14;
    EXPECT_TRUE(sim.SetResolution(bits));
    bits = 0;
    EXPECT_TRUE(sim.GetResolution(bits));
    EXPECT_EQ(bits, 14);
    double amplitude = 7.5;
    EXPECT_TRUE(sim.SetAmplitude(amplitude));
    amplitude = 0;
    EXPECT_TRUE(sim.GetAmplitude(amplitude));
    EXPECT_EQ(amplitude, 7.5);
}

// Equal constructor arguments must give equal sequences of draws, which sim and twin show at each
// of the 200 settings. The gain range of 0.001 to 0.011 is −60 to about −39 dB, and the phase is
// in radians, down to about −28.6°.
TEST(VK7Simulation, ReceiverGainAndPhaseAreDrawnAtEveryAmplitudeSettingWithinTheirRanges) {
    TVK7Simulation sim(42);
    TVK7Simulation twin(42);
    TVK7Simulation other(43);
    std::vector<double> gains;
    for (int i = 0; i < 200; ++i) {
        double volts = 1.0;
        sim.SetAmplitude(volts);
        twin.SetAmplitude(volts);
        other.SetAmplitude(volts);
        EXPECT_GE(sim.GetReceiverGain(), 0.001);
        EXPECT_LT(sim.GetReceiverGain(), 0.011);
        EXPECT_LE(sim.GetReceiverPhase(), 0.0);
        EXPECT_GT(sim.GetReceiverPhase(), -0.5);
        EXPECT_EQ(sim.GetReceiverGain(), twin.GetReceiverGain());
        EXPECT_EQ(sim.GetReceiverPhase(), twin.GetReceiverPhase());
        gains.push_back(sim.GetReceiverGain());
        if (i == 0) {
            EXPECT_NE(sim.GetReceiverGain(), other.GetReceiverGain());
        }
    }
    // The amplitude was 1 V throughout, so a changed gain shows that setting the same value again
    // still draws anew.
    EXPECT_NE(gains.front(), gains.back());
}

TEST(VK7Simulation, RecordsCarryTheDrawnGainAndPhaseAndTheSourceRms) {
    struct Case {
        double sampleFrequency, frequency, amplitude;
        std::int32_t length;
    };
    // Whole periods at 10 Hz, 1 kHz and 1 MHz as the planner chooses them, and a non-integer
    // number of samples per period.
    const Case cases[] = {
        {1e5, 10, 10, 10000}, {5e6, 1e3, 10, 15000}, {2e8, 1e6, 2, 2600}, {1e6, 3e4, 5, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        // The four records hold 1, 3, 13 and 180 whole periods. Over whole periods a sine leaves
        // no remainder in the bin, which is what allows the tight tolerances below.
        TVK7Simulation sim(7);
        tune(sim, c.amplitude, c.sampleFrequency, c.frequency);
        TTransform transform;
        const TScopeData data = acquire(sim, c.sampleFrequency, c.frequency, c.length);
        ASSERT_TRUE(transform.Calculate(data));
        // The order matters: FinishPoint averages the gain and phase difference that
        // CalcRepetition stores.
        transform.CalcRepetition();
        transform.FinishPoint();
        // The source swings to half the set amplitude, so 10 V gives a peak of 5 V and about 3.536
        // V RMS.
        EXPECT_NEAR(transform.GetMeanSourceAmplitude(), c.amplitude * 0.5 / std::numbers::sqrt2,
                    1e-5 * c.amplitude);
        EXPECT_NEAR(transform.GetMeanGain(), 20 * std::log10(sim.GetReceiverGain()), 1e-4);
        EXPECT_NEAR(transform.GetMeanPhaseDiff(), sim.GetReceiverPhase() * 180 / std::numbers::pi, 1e-3);
    }
}

TEST(VK7Simulation, LongRecordsStayOnTheirSinesToTheLastSample) {
    // Rounding that built up along a record would show as a drift in its late samples.
    const double sampleFrequency = 1e6, frequency = 3e4, amplitude = 5;
    TVK7Simulation sim(8);
    tune(sim, amplitude, sampleFrequency, frequency);
    // 1,048,576 samples, a little over 31,457 periods.
    const std::size_t length = 1 << 20;
    std::vector<float> receiver(length), source(length);
    std::uint64_t count = length;
    ASSERT_TRUE(sim.GetData2Ch(receiver, source, count));
    const double receiverPeak = amplitude * 0.5 * sim.GetReceiverGain();
    double worstSource = 0, worstReceiver = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The product stays a whole number below 2^53 and fmod is exact, so the reference angle is
        // as accurate at the last sample as at the first. Sample 40 gives 1.2e6, reduced to 2e5,
        // which is 0.2 of a period.
        const double theta = 2 * std::numbers::pi * std::fmod(static_cast<double>(i) * frequency, sampleFrequency) /
                             sampleFrequency;
        worstSource = std::max(worstSource, std::fabs(source[i] - amplitude * 0.5 * std::sin(theta)));
        worstReceiver = std::max(worstReceiver,
                                 std::fabs(receiver[i] - receiverPeak * std::sin(theta + sim.GetReceiverPhase())));
    }
    EXPECT_LT(worstSource, 1e-6 * amplitude * 0.5);
    // Scaled to the receiver's own peak, which is at most about a hundredth of the source's; the
    // source's limit would hide receiver errors.
    EXPECT_LT(worstReceiver, 1e-6 * receiverPeak);
}

TEST(VK7Simulation, DataCallNeverWritesPastTheSmallerBuffer) {
    TVK7Simulation sim(3);
    tune(sim, 10, 1e5, 10);
    // At amplitude 10 the source peaks at 5 V, so 9 cannot be a sample and marks untouched
    // elements.
    std::vector<float> receiver(100, 9.0f);
    std::vector<float> source(60, 9.0f);
    std::uint64_t count = 1000;
    // The span ends at 50 while its vector goes on to 60, so an overrun would show in source[50]
    // without leaving the vector. The receiver has room for 100 and must stop at 50 as well.
    ASSERT_TRUE(sim.GetData2Ch(receiver, std::span<float>(source).first(50), count));
    EXPECT_EQ(count, 50u);
    EXPECT_NE(source[49], 9.0f);
    EXPECT_EQ(source[50], 9.0f);
    EXPECT_EQ(receiver[50], 9.0f);
}

TEST(VK7Simulation, WithoutAGeneratorFrequencyTheRecordsAreSilent) {
    TVK7Simulation sim(3);
    double amplitude = 10;
    sim.SetAmplitude(amplitude);
    // Filled with 9 so that the zeros below must have been written by the call.
    std::vector<float> receiver(16, 9.0f);
    std::vector<float> source(16, 9.0f);
    std::uint64_t count = 16;
    ASSERT_TRUE(sim.GetData2Ch(receiver, source, count));
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(source[i], 0.0f);
        EXPECT_EQ(receiver[i], 0.0f);
    }
}
