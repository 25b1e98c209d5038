/*
 * Drives the generator front object through its public calls and compares the settings read back,
 * the calls logged by the fake hardware and the waveform codes. A test opens a fresh generator,
 * whose log starts out empty, changes settings and then checks the results; many clear the log
 * again to isolate one step. Scripts decide what the fake answers for its status, its range or a
 * failed start. Limits come from the capabilities passed to open(), so the expected numbers hold
 * for their defaults unless a test changes them. A derived fixture starts in the arbitrary signal
 * type for the sample loading tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontobjects/generatorfixture.h"
#include "hardware/hardwareio.h"

namespace generator_test {
namespace {

using Strings = std::vector<std::string>;

TEST_F(GeneratorFixture, FreshGeneratorDefaults) {
    const struct {
        std::vector<double> ranges;
        bool autoRanging;
        std::uint32_t rangeIndex;
    } cases[] = {{{}, false, 0}, {{5.0}, false, 0}, {{0.2, 2.0, 12.0}, true, 1}};  // 1 V fits the 2 V range
    for (const auto& c : cases) {
        GeneratorCapabilities caps;
        caps.amplitudeRanges = c.ranges;
        open(caps);
        SCOPED_TRACE(c.ranges.size());
        EXPECT_EQ(generator->getSignalType(), 0u);
        EXPECT_FALSE(generator->getOutputOn());
        EXPECT_EQ(generator->getAmplitude(), 1.0);
        EXPECT_EQ(generator->getFrequency(), 1000.0);
        EXPECT_EQ(generator->getOffset(), 0.0);
        EXPECT_EQ(generator->getPhase(), 0.0);
        EXPECT_EQ(generator->getSymmetry(), 0.5);
        EXPECT_EQ(generator->getBurstCount(), 1u);
        EXPECT_EQ(generator->getMode(), 0u);
        EXPECT_EQ(generator->getFrequencyMode(), 0u);
        EXPECT_EQ(generator->getAmplitudeAutoRanging(), c.autoRanging);
        EXPECT_EQ(generator->getAmplitudeRangeIndex(), c.rangeIndex);
        EXPECT_FALSE(generator->isRunning());
        generator->setSignalType(kSignalTypeArbitrary);
        // Until data is loaded the waveform is two samples at mid-scale, the code for a level of
        // zero.
        EXPECT_EQ(waveform(), (std::vector<std::uint16_t>{0x8000, 0x8000}));
        // The sample mode starts at the arbitrary type's fastest rate.
        generator->setFrequencyMode(kFrequencyModeSample);
        EXPECT_EQ(generator->getFrequency(), 2e8);
    }
}

// Without control the refused setters return silently and keep the old value, while setData, start
// and stop answer false. Mode and burst counts are still stored, and limited as usual.
TEST_F(GeneratorFixture, WhileNotControllableOnlyModeAndBurstsStore) {
    open();
    // Type and frequency mode have to be set before control is lost, because both are refused
    // afterwards.
    generator->setSignalType(kSignalTypeArbitrary);
    generator->setFrequencyMode(kFrequencyModeSample);  // allows the sample-count modes
    hardware->changeControllable(false);
    hardware->log().clear();

    generator->setOutputOn(true);
    generator->setOutputInvert(true);
    generator->setAmplitude(2.0);
    generator->setAmplitudeRange(0.1);
    generator->setOffset(1.0);
    generator->setPhase(0.5);
    generator->setFrequency(5000.0);
    generator->setFrequencyMode(kFrequencyModeSignal);
    generator->setSignalType(0);
    const float samples[] = {1.0f, -1.0f};
    EXPECT_FALSE(generator->setData(samples, 2));
    EXPECT_FALSE(generator->start());
    EXPECT_FALSE(generator->stop());
    EXPECT_FALSE(generator->getOutputOn());
    EXPECT_FALSE(generator->getOutputInvert());
    EXPECT_EQ(generator->getAmplitude(), 1.0);
    EXPECT_TRUE(generator->getAmplitudeAutoRanging());
    EXPECT_EQ(generator->getOffset(), 0.0);
    EXPECT_EQ(generator->getPhase(), 0.0);
    // The sample mode's own frequency is still in force, not the 1000.0 of the signal mode.
    EXPECT_EQ(generator->getFrequency(), 2e8);
    EXPECT_EQ(generator->getFrequencyMode(), kFrequencyModeSample);
    EXPECT_EQ(generator->getSignalType(), kSignalTypeArbitrary);
    EXPECT_EQ(generator->getDataLength(), 2u);
    EXPECT_TRUE(calls().empty());

    generator->setMode(1);
    EXPECT_EQ(generator->getMode(), 1u);
    generator->setBurstCount(0);  // 0 counts one burst
    EXPECT_EQ(generator->getBurstCount(), 1u);
    // A count above the maximum is cut to it, here from 5000 to 1000.
    generator->setBurstCount(5000);
    EXPECT_EQ(generator->getBurstCount(), 1000u);
    generator->setMode(8);
    // A count below the minimum is raised to it, here from 1 to 4.
    generator->setBurstSampleCount(1);
    EXPECT_EQ(generator->getBurstSampleCount(), 4u);
    generator->setMode(10);
    generator->setBurstSegmentCount(3);  // 2 divides the two samples
    EXPECT_EQ(generator->getBurstSegmentCount(), 1u);
}

TEST_F(GeneratorFixture, SettingHooksRunOnlyWhileTheOutputIsOn) {
    const struct {
        const char* hook;
        std::function<void(Generator&)> change;
    } cases[] = {
        {"onAmplitudeChanged()", [](Generator& g) { g.setAmplitude(3.0); }},
        {"onOffsetChanged()", [](Generator& g) { g.setOffset(1.0); }},
        {"onPhaseChanged()", [](Generator& g) { g.setPhase(0.25); }},
        {"onFrequencyChanged()", [](Generator& g) { g.setFrequency(2000.0); }},
        {"onWidthChanged()", [](Generator& g) { g.setWidth(2e-6); }},
        {"onLeadingEdgeTimeChanged()", [](Generator& g) { g.setLeadingEdgeTime(1e-7); }},
        {"onTrailingEdgeTimeChanged()", [](Generator& g) { g.setTrailingEdgeTime(1e-7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        open();
        generator->setSignalType(kSignalTypePulse);  // has every one of these settings
        hardware->log().clear();
        c.change(*generator);
        // With the output off the new value is only stored; no hook runs.
        EXPECT_TRUE(calls().empty());

        generator->setOutputOn(true);
        // Switching on is a single call, and the settings handed over with it already show the
        // output as on.
        EXPECT_EQ(calls(), Strings{"onOutputOnChanged()"});
        ASSERT_TRUE(hardware->lastSettings());
        EXPECT_TRUE(hardware->lastSettings()->outputOn);
        generator->setOutputOn(true);
        hardware->log().clear();
        // These values differ from the ones used in the first part, so the setter under test makes
        // a real change. Running all seven also shows that no other setter calls the same hook a
        // second time.
        generator->setAmplitude(4.0);
        generator->setOffset(2.0);
        generator->setPhase(0.5);
        generator->setFrequency(3000.0);
        generator->setWidth(3e-6);
        generator->setLeadingEdgeTime(2e-7);
        generator->setTrailingEdgeTime(2e-7);
        EXPECT_EQ(hardware->log().count(c.hook), 1u);
    }
}

// Four calls make three changes, since the second repeats the first. The output stays off here, so
// unlike the hooks above this one does not depend on it.
TEST_F(GeneratorFixture, InversionHookRunsOnEveryChange) {
    open();
    for (bool invert : {true, true, false, true}) {
        generator->setOutputInvert(invert);
    }
    EXPECT_EQ(hardware->log().count("onOutputInvertChanged()"), 3u);
    EXPECT_TRUE(generator->getOutputInvert());
}

TEST_F(GeneratorFixture, FrequencyModeChangeTellsTheHardwareEvenWithTheOutputOff) {
    open();
    generator->setSignalType(kSignalTypeArbitrary);
    hardware->log().clear();
    generator->setFrequencyMode(kFrequencyModeSample);  // its stored frequency verifies unchanged
    EXPECT_EQ(calls(), Strings{"onFrequencyChanged()"});
    EXPECT_EQ(hardware->lastSettings()->frequencyMode, 1);
    // Neither repeating the current mode nor asking for kFrequencyModeNone adds a call to the log.
    generator->setFrequencyMode(kFrequencyModeSample);
    generator->setFrequencyMode(kFrequencyModeNone);
    EXPECT_EQ(calls(), Strings{"onFrequencyChanged()"});
}

TEST_F(GeneratorFixture, RefusedValuesChangeNothing) {
    open();
    // NaN compares false with everything, so a plain test for values at or below zero would let it
    // through.
    for (double frequency : {0.0, -5.0, std::nan("")}) {
        generator->setFrequency(frequency);
        EXPECT_EQ(generator->getFrequency(), 1000.0) << frequency;
    }
    // The two ends differ: -0.5 is refused and leaves 1.0 in place, while 50.0 is limited to 12.0,
    // the largest range. Zero is a valid amplitude.
    generator->setAmplitude(-0.5);
    EXPECT_EQ(generator->getAmplitude(), 1.0);
    generator->setAmplitude(0.0);
    EXPECT_EQ(generator->getAmplitude(), 0.0);
    EXPECT_EQ(generator->getAmplitudeRangeIndex(), 0u);  // auto ranging follows the amplitude
    generator->setAmplitude(50.0);
    EXPECT_EQ(generator->getAmplitude(), 12.0);
    EXPECT_EQ(generator->getAmplitudeRangeIndex(), 2u);
}

TEST_F(GeneratorFixture, AmplitudeRangeAboveTheLargestSelectsTheLastAndEndsAutoRanging) {
    open();
    ASSERT_EQ(generator->getAmplitudeRangeIndex(), 1u);  // 1 V needs the 2 V range
    // 5 V exceeds the 2 V range, so auto ranging moves on to the 12 V one.
    generator->setAmplitude(5.0);
    ASSERT_EQ(generator->getAmplitudeRangeIndex(), 2u);
    generator->setAmplitudeRange(100.0);
    EXPECT_FALSE(generator->getAmplitudeAutoRanging());
    EXPECT_EQ(generator->getAmplitudeRangeIndex(), 2u);
    EXPECT_EQ(generator->getAmplitudeMax(), 12.0);

    // The smallest range that holds 0.15 is 0.2, so the amplitude of 5.0 is cut down to 0.2.
    generator->setAmplitudeRange(0.15);  // a smaller range re-limits the amplitude
    EXPECT_EQ(generator->getAmplitudeRangeIndex(), 0u);
    EXPECT_EQ(generator->getAmplitude(), 0.2);
    EXPECT_EQ(generator->getAmplitudeMax(), 0.2);
    EXPECT_EQ(generator->getAmplitudeRange(), 0.2);

    // Under auto ranging with the output on, the hardware tells the range in use.
    generator->setAmplitudeAutoRanging(true);
    generator->setOutputOn(true);
    FakeGeneratorScript script;
    // Index 7 lies beyond the three ranges. It is reported as the hardware told it, while the
    // range value reads 0 instead of being looked up.
    script.amplitudeRangeIndex = 7;
    hardware->setScript(script);
    EXPECT_EQ(generator->getAmplitudeRangeIndex(), 7u);
    EXPECT_EQ(generator->getAmplitudeRange(), 0.0);
}

// Symmetry falls back to 0.5 for its value and both limits, whereas a missing amplitude, frequency
// or width reads 0. The offset, which this type does have, keeps its real limit.
TEST_F(GeneratorFixture, TypesWithoutASettingReadItsFallback) {
    open();
    generator->setSignalType(3);  // DC: offset only
    EXPECT_EQ(generator->getSymmetry(), 0.5);
    EXPECT_EQ(generator->getSymmetryMin(), 0.5);
    EXPECT_EQ(generator->getSymmetryMax(), 0.5);
    EXPECT_EQ(generator->getAmplitude(), 0.0);
    EXPECT_EQ(generator->getAmplitudeMax(), 0.0);
    EXPECT_EQ(generator->getFrequency(), 0.0);
    EXPECT_EQ(generator->getFrequencyMode(), kFrequencyModeNone);
    EXPECT_EQ(generator->getFrequencyMax(), 0.0);
    EXPECT_EQ(generator->getWidthMax(), 0.0);
    EXPECT_EQ(generator->getOffsetMax(), 12.0);
    EXPECT_EQ(generator->getModes(), 0x1u);
}

TEST_F(GeneratorFixture, EdgeTimesBeyondTheLimitAreScaledTogether) {
    open();
    generator->setSignalType(kSignalTypePulse);
    generator->setWidth(4e-4);  // at 1 kHz both edges share 1.6 x 0.4 ms
    generator->setLeadingEdgeTime(2e-4);
    generator->setTrailingEdgeTime(4e-4);
    // Confirms that the edges, 0.6 ms in sum, fit into 0.64 ms, so that only the next width change
    // can scale them.
    ASSERT_EQ(generator->getTrailingEdgeTime(), 4e-4);
    generator->setWidth(1e-4);  // room for 0.16 ms
    // Both edges are multiplied by 0.16/0.6, giving about 0.053 ms and 0.107 ms: the sum meets the
    // limit and the ratio of 2 is kept.
    EXPECT_NEAR(generator->getLeadingEdgeTime() + generator->getTrailingEdgeTime(), 1.6e-4, 1e-12);
    EXPECT_NEAR(generator->getTrailingEdgeTime() / generator->getLeadingEdgeTime(), 2.0, 1e-9);
}

// A sum of zero is within the limit, so narrowing the width neither alters the edges nor calls
// their hooks.
TEST_F(GeneratorFixture, EdgeTimesOfZeroAreLeftAlone) {
    GeneratorCapabilities caps;
    caps.edgeTimeMin = 0.0;
    open(caps);
    generator->setSignalType(kSignalTypePulse);
    generator->setOutputOn(true);
    hardware->log().clear();
    generator->setWidth(1e-7);
    EXPECT_EQ(generator->getLeadingEdgeTime(), 0.0);
    EXPECT_EQ(generator->getTrailingEdgeTime(), 0.0);
    EXPECT_EQ(calls(), Strings{"onWidthChanged()"});
}

TEST_F(GeneratorFixture, StatusReflectsRunAndBurst) {
    const struct {
        std::uint32_t mode;
        std::uint32_t hardwareStatus;
        std::uint32_t expected;
    } cases[] = {{0, 4, 0}, {0, 0, 1}, {0, 3, 8}, {1, 0, 5}, {1, 1, 6}, {1, 4, 0}};
    for (const auto& c : cases) {
        open();
        EXPECT_EQ(generator->getStatus(), 1u);
        FakeGeneratorScript script;
        script.status = c.hardwareStatus;
        hardware->setScript(script);
        generator->setMode(c.mode);
        ASSERT_TRUE(generator->start());
        EXPECT_EQ(generator->getStatus(), c.expected) << c.mode << " " << c.hardwareStatus;
        EXPECT_EQ(generator->isBurstActive(), c.mode == 1);
        EXPECT_TRUE(generator->stop());
        // Once stopped, the generator answers 1 whatever status the script still holds.
        EXPECT_EQ(generator->getStatus(), 1u);
    }
}

TEST_F(GeneratorFixture, TriggeredModesStartOnlyWithAnEnabledInput) {
    open();
    generator->setMode(2);
    ASSERT_EQ(generator->getMode(), 2u);
    EXPECT_FALSE(generator->start());
    EXPECT_FALSE(generator->isRunning());
    // The start is refused before the hardware is asked, so the log stays empty.
    EXPECT_TRUE(calls().empty());

    generator->TriggerInputs::getInput(0)->setEnabled(true);
    EXPECT_TRUE(generator->hasEnabledTriggerInput());
    EXPECT_TRUE(generator->start());
    EXPECT_TRUE(generator->isRunning());
    // The enabled input's settings travel with the start.
    EXPECT_EQ(hardware->lastSettings()->triggerInputSettings.size(), 1u);
}

TEST_F(GeneratorFixture, BurstCompletionEndsTheRunAndIsAlwaysRaised) {
    open();
    generator->setMode(1);
    ASSERT_TRUE(generator->start());
    // Events are delivered synchronously here, so the counters can be read right after the call
    // that raises them.
    hardware->raiseBurstCompleted();
    EXPECT_FALSE(generator->isRunning());
    EXPECT_FALSE(generator->isBurstActive());
    EXPECT_EQ(events.burstCompleted, 1);

    generator->setMode(0);
    ASSERT_TRUE(generator->start());
    hardware->raiseBurstCompleted();
    EXPECT_TRUE(generator->isRunning());  // a continuous run does not end with a burst
    EXPECT_EQ(events.burstCompleted, 2);

    hardware->changeControllable(false);
    EXPECT_EQ(events.controllableChanged, 1);
    EXPECT_FALSE(generator->isControllable());
}

// Each id takes no input, refuses a buffer one byte too small and reports the size it wrote.
TEST_F(GeneratorFixture, DeviceIoAnswersItsThreeValues) {
    open();
    const struct {
        std::uint32_t id;
        std::uint32_t size;
        double expected;
    } values[] = {{73, 1, 0.0}, {74, 8, 1e-8}, {75, 8, 1e-8}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.id);
        // Only the first byte becomes 0xEE and the rest zero, which is enough to show that the
        // one-byte value 0 was really written.
        std::uint8_t output[16] = {0xEE};
        std::uint32_t length = sizeof output;
        const std::uint8_t input = 0;
        EXPECT_EQ(generator->io(v.id, &input, 1, output, &length), IO_INVALID_ARGUMENT);
        length = v.size - 1;
        EXPECT_EQ(generator->io(v.id, nullptr, 0, output, &length), IO_BUFFER_TOO_SMALL);
        // The length goes in as the capacity and comes back as the size written, so it has to be
        // set anew before the next call.
        length = sizeof output;
        ASSERT_EQ(generator->io(v.id, nullptr, 0, output, &length), IO_OK);
        EXPECT_EQ(length, v.size);
        if (v.size == 8) {
            double value = 0;
            // The byte array need not be aligned for a double, so the value is copied out instead
            // of read through a cast pointer.
            std::memcpy(&value, output, sizeof value);
            EXPECT_EQ(value, v.expected);
        } else {
            EXPECT_EQ(output[0], 0);
        }
    }
}

TEST_F(GeneratorFixture, TriggerOutputsReachTheHardware) {
    open();
    TriggerOutput& output = *generator->TriggerOutputs::getOutput(0);
    output.setEnabled(true);
    EXPECT_FALSE(output.trigger());  // event 2 is not fired by hand
    output.setEvent(5);
    EXPECT_TRUE(output.trigger());
    // Enabling and changing the event each log one change, and the refused trigger logs nothing.
    // The argument stays 2 after the event has become 5, so it is not the event number.
    EXPECT_EQ(calls(), (Strings{"onTriggerOutputChanged(2)", "onTriggerOutputChanged(2)", "triggerOutput(2)"}));
}

TEST_F(GeneratorFixture, DestructionSwitchesOffAndStops) {
    open();
    generator->setOutputOn(true);
    ASSERT_TRUE(generator->start());
    hardware->log().clear();
    // Assigning an empty reference destroys the generator. The fixture's own reference keeps the
    // hardware alive, so its log can still be read, and it shows the output going off before the
    // stop.
    generator = ObjectRef<Generator>();
    EXPECT_EQ(calls(), (Strings{"onOutputOnChanged()", "stop()"}));
}

// ---- arbitrary data

class GeneratorData : public GeneratorFixture {
  protected:
    void openArbitrary(const GeneratorCapabilities& caps = {}) {
        open(caps);
        generator->setSignalType(kSignalTypeArbitrary);
        // Clears what the type change may have logged, so that a test sees only the calls it
        // causes itself.
        hardware->log().clear();
    }
};

// Samples are scaled by their largest magnitude: the code is 0x8000 + sample / peak * 32767, with
// the fraction dropped. With a peak of 2.0, -2.0 gives 0x0001 and -1.0 gives 16384.5, stored as
// 0x4000. All zeros have no peak to divide by and give mid-scale.
TEST_F(GeneratorData, FloatSamplesScaleToFullRange) {
    const struct {
        const char* name;
        std::vector<float> samples;
        std::vector<std::uint16_t> expected;
    } cases[] = {
        {"falling ramp", {1.0f, 0.9f, 0.8f, 0.7f}, {0xFFFF, 0xF332, 0xE665, 0xD998}},
        {"zeros", {0.0f, 0.0f, 0.0f, 0.0f}, {0x8000, 0x8000, 0x8000, 0x8000}},
        {"symmetric", {-2.0f, 2.0f, 0.0f, -1.0f}, {0x0001, 0xFFFF, 0x8000, 0x4000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openArbitrary();
        ASSERT_TRUE(generator->setData(c.samples.data(), c.samples.size()));
        EXPECT_EQ(waveform(), c.expected);
        EXPECT_EQ(calls(), Strings{"onDataChanged()"});
    }
    openArbitrary();
    const float ramp[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    ASSERT_TRUE(generator->setData(ramp, 10));
    EXPECT_EQ(waveform().front(), 0xFFFF);
    EXPECT_EQ(generator->getDataLength(), 10u);
    const float single = 0.3f;
    ASSERT_TRUE(generator->setData(&single, 1));  // resampled to the shortest waveform
    // A lone sample is its own peak, so 0.3 becomes full scale, repeated in all four places.
    EXPECT_EQ(waveform(), (std::vector<std::uint16_t>(4, 0xFFFF)));
}

TEST_F(GeneratorData, RawLoadingLengthRules) {
    openArbitrary();
    const std::vector<std::uint16_t> loaded{0x1000, 0x2000, 0x3000, 0x4000, 0x5000};
    ASSERT_TRUE(generator->setDataRaw(loaded.data(), loaded.size()));
    EXPECT_EQ(waveform(), loaded);

    const std::vector<std::uint16_t> tooLong(65, 0x1234);
    // Too many samples are refused as a whole, not cut, and the earlier waveform stays.
    EXPECT_FALSE(generator->setDataRaw(tooLong.data(), tooLong.size()));
    EXPECT_EQ(waveform(), loaded);

    // A count of zero and a null pointer both succeed and reset the waveform to the shortest
    // length at mid-scale.
    ASSERT_TRUE(generator->setDataRaw(loaded.data(), 0));
    EXPECT_EQ(waveform(), (std::vector<std::uint16_t>(4, 0x8000)));
    // Loads real samples again, so that the reset by the null pointer below is visible.
    ASSERT_TRUE(generator->setDataRaw(loaded.data(), 5));
    ASSERT_TRUE(generator->setDataRaw(nullptr, 5));
    EXPECT_EQ(waveform(), (std::vector<std::uint16_t>(4, 0x8000)));
}

// Verifies every length to 8 samples, so every other count is resampled.
class EightSampleVerify : public AbstractHardwareGeneratorVerify {
  public:
    using AbstractHardwareGeneratorVerify::AbstractHardwareGeneratorVerify;
    std::uint64_t verifyDataLength(std::uint64_t, std::uint32_t) const override { return 8; }
};

TEST_F(GeneratorData, OtherCountsAreResampledNotCut) {
    openArbitrary();
    hardware->useVerify(new EightSampleVerify(&hardware->info()));
    const std::uint16_t rising[] = {0x0000, 0xE000};
    ASSERT_TRUE(generator->setDataRaw(rising, 2));
    ASSERT_EQ(generator->getDataLength(), 8u);
    const std::vector<std::uint16_t> codes = waveform();
    EXPECT_EQ(codes.front(), 0x0000);
    EXPECT_EQ(codes.back(), 0xE000);
    // These checks do not tie the test to one resampling method. Even spacing would put 4/7 of
    // 0xE000, or 0x8000, at index 4, while padding with zeros or repeating the first sample fails.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_GT(codes[4], 0x6000);
}

// A resolution of n bits keeps the top n bits of each code, so 14 turns 0xFFFF into 0xFFFC. Values
// outside 1 to 16, here 0 and 17, clear nothing.
TEST_F(GeneratorData, LowBitsBelowTheResolutionAreCleared) {
    const struct {
        std::uint8_t resolution;
        std::uint16_t expected;
    } cases[] = {{16, 0xFFFF}, {14, 0xFFFC}, {12, 0xFFF0}, {1, 0x8000}, {0, 0xFFFF}, {17, 0xFFFF}};
    for (const auto& c : cases) {
        GeneratorCapabilities caps;
        caps.resolution = c.resolution;
        openArbitrary(caps);
        const std::vector<std::uint16_t> loaded(4, 0xFFFF);
        ASSERT_TRUE(generator->setDataRaw(loaded.data(), loaded.size()));
        // Converted to int because a stream prints an 8-bit integer as a character.
        EXPECT_EQ(waveform(), std::vector<std::uint16_t>(4, c.expected)) << int{c.resolution};
    }
}

// One such value refuses the whole array, since it would spoil the peak by which all the other
// samples are scaled. The waveform loaded before must survive and the hardware must hear nothing.
TEST_F(GeneratorData, NonFiniteSamplesAreRefused) {
    openArbitrary();
    const std::vector<std::uint16_t> loaded{1, 2, 3, 4, 5};
    ASSERT_TRUE(generator->setDataRaw(loaded.data(), loaded.size()));
    hardware->log().clear();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        const float samples[] = {0.5f, bad, -0.5f};
        EXPECT_FALSE(generator->setData(samples, 3));
        EXPECT_EQ(waveform(), loaded);
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(GeneratorData, AnUnknownRawTypeThrowsBeforeAnythingChanges) {
    GeneratorCapabilities caps;
    caps.dataRawType = 6;
    openArbitrary(caps);
    const std::vector<std::uint16_t> samples(10, 0x1234);
    const float floats[] = {0.5f, 1.0f};
    // The paths are a raw load, the reset through a null pointer and a float load; each one has to
    // check the raw type before it writes.
    for (int path = 0; path < 3; ++path) {
        try {
            if (path == 0) {
                generator->setDataRaw(samples.data(), samples.size());
            } else if (path == 1) {
                generator->setDataRaw(nullptr, 0);
            } else {
                generator->setData(floats, 2);
            }
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining paths are still
            // tried.
            ADD_FAILURE() << "no exception on path " << path;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unknown vt!");
        }
        EXPECT_EQ(waveform(), (std::vector<std::uint16_t>{0x8000, 0x8000}));
    }
    EXPECT_TRUE(calls().empty());
}

// ---- hardware that offers odd capabilities

TEST_F(GeneratorFixture, NoUsableSignalTypeLeavesNothingToIndex) {
    for (std::uint32_t types : {0x80u, 0x0u}) {
        SCOPED_TRACE(types);
        GeneratorCapabilities caps;
        caps.signalTypes = types;
        open(caps);
        // Type 7 and mode 12 are what a generator without a usable type reports. They must not
        // serve as table positions: passing 7 back in, as below, gives zeros.
        EXPECT_EQ(generator->getSignalType(), 7u);
        EXPECT_EQ(generator->getFrequencyMode(), kFrequencyModeNone);
        EXPECT_EQ(generator->getModes(), 0u);
        EXPECT_EQ(generator->getMode(), 12u);
        EXPECT_EQ(generator->getFrequency(), 0.0);
        EXPECT_EQ(generator->getFrequencyMax(), 0.0);
        EXPECT_EQ(generator->getFrequencyMaxFor(0, 7), 0.0);
        EXPECT_EQ(generator->verifyFrequency(1000.0), 0.0);
        EXPECT_EQ(generator->getModesFor(7, 0), 0u);
        // The setters must cope with this state too, leaving the frequency mode at none.
        generator->setSignalType(7);
        generator->setFrequency(10.0);
        generator->setFrequencyMode(0);
        EXPECT_EQ(generator->getFrequencyMode(), kFrequencyModeNone);
    }
}

TEST_F(GeneratorFixture, AFrequencyTypeWithoutFrequencyModesHasNoFrequency) {
    open();
    // Changed after open(), so the generator was built with working modes and only the switch to
    // type 1 meets the empty entry.
    hardware->info().frequencyModes[1] = 0;
    generator->setSignalType(1);
    EXPECT_EQ(generator->getFrequencyMode(), kFrequencyModeNone);
    EXPECT_EQ(generator->getFrequency(), 0.0);
    EXPECT_EQ(generator->getFrequencyMin(), 0.0);
    EXPECT_EQ(generator->verifyFrequency(1000.0), 0.0);
    // Ignored, as the return to type 0 shows: its frequency is still 1000.0, not 5000.0.
    generator->setFrequency(5000.0);
    generator->setSignalType(0);
    EXPECT_EQ(generator->getFrequency(), 1000.0);
}

TEST_F(GeneratorFixture, AFailedStartLeavesTheGeneratorStopped) {
    open();
    FakeGeneratorScript script;
    script.startFailure = "USB gone";
    hardware->setScript(script);
    generator->setMode(1);
    // The hardware's exception reaches the caller, yet the run must not count as begun. Mode 1 is
    // used so that a leftover burst state would show as well.
    EXPECT_THROW(generator->start(), std::runtime_error);
    EXPECT_FALSE(generator->isRunning());
    EXPECT_FALSE(generator->isBurstActive());
    EXPECT_EQ(generator->getStatus(), 1u);
}

}  // namespace
}  // namespace generator_test
