/*
 * Checks the settings of a single channel and how they affect one another, with fake hardware and
 * timing underneath. Coupling decides which ranges exist, the range decides how trigger levels
 * convert, and absolute levels can in turn raise the range. A level is stored as a fraction of the
 * span, (value - minimum) / span, whichever mode is set. Requests that don't fit are clamped or
 * ignored without an error, so the tests set a value and read back what was kept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frontobjects/scopefixture.h"

using namespace scope_test;

namespace {

class ChannelTest : public ScopeFixture {
  protected:
    void SetUp() override { open(); }

    // Stored fractions are read in relative mode; switching the mode converts nothing.
    double storedLevel(OscilloscopeChannel& c, std::uint32_t index) {
        // The caller's mode is put back, so a test can look at the fraction between steps made in
        // absolute mode.
        const std::uint32_t mode = c.getTriggerLevelMode();
        c.setTriggerLevelMode(kTriggerLevelRelative);
        const double fraction = c.getTriggerLevel(index);
        c.setTriggerLevelMode(mode);
        return fraction;
    }
};

TEST_F(ChannelTest, CouplingChanges) {
    OscilloscopeChannel& c = channel(0);
    c.setRange(2.0, false);
    // The rows build on each other: each coupling is set on the state the row before left. The
    // span is twice the range for bipolar couplings and equal to it for the unipolar one.
    const struct {
        std::uint32_t coupling;
        std::uint32_t expectedCoupling;
        double expectedRange;
        double expectedSpan;
    } steps[] = {
        {1, 1, 2.0, 4.0},     // same group keeps the value
        {3, 1, 2.0, 4.0},     // not offered
        {2, 2, 10.0, 20.0},   // other group: its largest range
        {4, 4, 1e5, 1e5},     // unipolar
        {0, 0, 4.0, 8.0},
    };
    for (const auto& s : steps) {
        c.setCoupling(s.coupling);
        EXPECT_EQ(c.getCoupling(), s.expectedCoupling) << s.coupling;
        EXPECT_EQ(c.getRange(), s.expectedRange) << s.coupling;
        EXPECT_EQ(c.getRangeSpan(), s.expectedSpan) << s.coupling;
    }
    EXPECT_TRUE(c.getRangesFor(3).empty());
    // Five ranges put the largest at index 4.
    EXPECT_EQ(c.getRangesFor(2).size(), 5u);
}

// Coupling 2's largest range sits at the index of coupling 0's: the index stays, the value changes.
TEST_F(ChannelTest, CouplingChangeAtTheSameIndexTakesTheNewRangeValue) {
    OscilloscopeChannel& c = channel(0);
    ASSERT_EQ(c.getRangeIndex(), 4u);
    c.setTriggerLevelMode(kTriggerLevelAbsolute);
    c.setTriggerLevel(0, 1.0);
    // On 4 V the span is 8, so 1 V is stored as (1 + 4) / 8 = 0.625.
    EXPECT_DOUBLE_EQ(storedLevel(c, 0), 0.625);

    c.setCoupling(2);
    EXPECT_EQ(c.getRangeIndex(), 4u);
    EXPECT_EQ(c.getRange(), 10.0);
    EXPECT_EQ(c.getRangeSpan(), 20.0);
    EXPECT_EQ(c.getRangeMinValue(), -10.0);
    EXPECT_NEAR(c.getTriggerLevel(0), 1.0, 1e-12);
    // On 10 V the span is 20, and the same 1 V becomes (1 + 10) / 20 = 0.55. A check on the index
    // alone would miss this change and leave 0.625, which would then mean 2.5 V.
    EXPECT_NEAR(storedLevel(c, 0), 0.55, 1e-12);
    // With auto ranging off the limit comes from the current range, not from the largest one.
    c.setAutoRanging(false);
    EXPECT_EQ(c.getTriggerLevelMax(), 10.0);
}

TEST_F(ChannelTest, SetRangeTakesTheSmallestRangeThatHoldsTheValue) {
    OscilloscopeChannel& c = channel(0);
    // 0.3 lies between two ranges and takes the upper one. 10 is above them all, and 0, -1 and NaN
    // name no range; these four end on 4 V, the largest.
    const struct {
        double request;
        double expected;
    } cases[] = {
        {1.5, 2.0}, {0.2, 0.2}, {0.3, 0.4}, {10.0, 4.0}, {0.0, 4.0}, {-1.0, 4.0},
        {std::numeric_limits<double>::quiet_NaN(), 4.0},
    };
    for (const auto& r : cases) {
        // Brings each case back to the same range, so no row depends on the one before.
        c.setRange(4.0, false);
        c.setRange(r.request, false);
        EXPECT_EQ(c.getRange(), r.expected) << r.request;
    }
}

TEST_F(ChannelTest, HandSetRangeEndsAutoRangingInBlockModeOnly) {
    OscilloscopeChannel& c = channel(0);
    EXPECT_TRUE(c.getAutoRanging());
    // Neither a coupling change nor a range set with false counts as set by hand, so auto ranging
    // stays on.
    c.setCoupling(1);
    c.setRange(2.0, false);
    EXPECT_TRUE(c.getAutoRanging());

    // Stream mode reports auto ranging as off, but the block mode setting is kept. The two calls
    // made here must not change it, so it is on again after the switch back.
    scope->setMeasureMode(kMeasureModeStream);
    EXPECT_FALSE(c.getAutoRanging());
    c.setRange(0.4, true);
    c.setAutoRanging(false);
    scope->setMeasureMode(kMeasureModeBlock);
    EXPECT_TRUE(c.getAutoRanging());

    c.setRange(0.4, true);  // the index does not change; auto ranging still ends
    EXPECT_FALSE(c.getAutoRanging());
}

TEST_F(ChannelTest, AbsoluteLevelsKeepTheirValueAcrossRanges) {
    OscilloscopeChannel& c = channel(0);
    c.setAutoRanging(false);
    c.setRange(2.0, false);
    c.setTriggerLevelMode(kTriggerLevelAbsolute);
    c.setTriggerLevel(0, 1.0);
    // (1 + 2) / 4 on the 2 V range; on 4 V the same level is (1 + 4) / 8.
    EXPECT_DOUBLE_EQ(storedLevel(c, 0), 0.75);
    c.selectRangeIndex(4);
    EXPECT_DOUBLE_EQ(storedLevel(c, 0), 0.625);
    EXPECT_DOUBLE_EQ(c.getTriggerLevel(0), 1.0);


    // Down from 4 V to 0.2 V: the level the kind uses is kept inside the range, the unused one is not.
    OscilloscopeChannel& other = channel(1);
    other.setAutoRanging(false);
    other.setTriggerLevelMode(kTriggerLevelAbsolute);
    other.setTriggerLevel(0, 3.0);
    other.selectRangeIndex(0);
    // 3 V on the 0.2 V range would be (3 + 0.2) / 0.4 = 8, so the level in use is clamped to 1.
    EXPECT_EQ(storedLevel(other, 0), 1.0);
    other.setTriggerKind(2);  // two levels: the second one now counts
    // The second level starts at 0.45, which is -0.4 V on 4 V. On 0.2 V that is (-0.4 + 0.2) / 0.4
    // = -0.5, kept outside 0 to 1 because the kind did not use this level when the range changed.
    EXPECT_DOUBLE_EQ(storedLevel(other, 1), 4.0 * (0.45 - 0.5) / 0.2 + 0.5);
}

TEST_F(ChannelTest, LevelBounds) {
    OscilloscopeChannel& c = channel(0);
    // With auto ranging on, the 3 V request would raise the range instead of being clamped.
    c.setAutoRanging(false);
    c.setRange(2.0, false);
    const struct {
        std::uint32_t mode;
        double request;
        double stored;
    } cases[] = {
        {kTriggerLevelRelative, 1.3, 1.0},
        {kTriggerLevelRelative, -0.2, 0.0},
        {kTriggerLevelRelative, 0.3, 0.3},
        {kTriggerLevelAbsolute, 3.0, 1.0},  // at most the range value 2
        {kTriggerLevelAbsolute, -3.0, 0.0},
        {kTriggerLevelAbsolute, 0.5, 0.625},
    };
    for (const auto& l : cases) {
        c.setTriggerLevelMode(l.mode);
        c.setTriggerLevel(0, l.request);
        EXPECT_DOUBLE_EQ(storedLevel(c, 0), l.stored) << l.mode << " " << l.request;
    }
    c.setTriggerLevel(1, 0.1);  // kind 0 has one level
    // A level index the kind does not have is ignored when set and reads as 0.
    EXPECT_EQ(c.getTriggerLevel(1), 0.0);
}

TEST_F(ChannelTest, AbsoluteLevelRaisesTheRangeUnderAutoRanging) {
    OscilloscopeChannel& c = channel(0);
    c.selectRangeIndex(2);  // 0.8, auto ranging stays on
    c.setTriggerLevelMode(kTriggerLevelAbsolute);
    // Under auto ranging the limits are those of the largest range, 4 V, although the channel is
    // on 0.8 V.
    EXPECT_EQ(c.getTriggerLevelMin(), -4.0);
    EXPECT_EQ(c.getTriggerLevelMax(), 4.0);
    c.setTriggerLevel(0, 1.5);  // fraction 1.4375 on 0.8; needs 1.5 / 0.95
    // 1.5 / 0.95 is about 1.58, and 2 V is the smallest range that holds it. The stored fraction
    // becomes (1.5 + 2) / 4 = 0.875. This raise does not count as set by hand, so auto ranging
    // stays on.
    EXPECT_EQ(c.getRange(), 2.0);
    EXPECT_NEAR(storedLevel(c, 0), 0.875, 1e-12);
    EXPECT_NEAR(c.getTriggerLevel(0), 1.5, 1e-12);
    EXPECT_NEAR(c.getTriggerRequiredRange(), 1.5 / 0.95, 1e-12);
    EXPECT_TRUE(c.getAutoRanging());
}

TEST_F(ChannelTest, RequiredRangeByKind) {
    OscilloscopeChannel& c = channel(0);  // on 4 V, span 8
    c.setTriggerLevelMode(kTriggerLevelAbsolute);
    // A hysteresis is a fraction of the span, so 0.05 is 0.4 V and 0.1 is 0.8 V here. In the first
    // kind 5 row, level -1 with 0.8 V reaches -1.8 V, further than 1 V with 0.4 V. The outermost
    // point divided by 0.95 is the range needed. No row needs more than 4 V, so the range and its
    // span stay fixed.
    const struct {
        std::uint32_t kind;
        double levels[2];
        double hystereses[2];
        double required;
    } cases[] = {
        {0, {1.0, 0.0}, {0.05, 0.0}, 1.0},         // the level itself is further out
        {0, {-1.0, 0.0}, {0.05, 0.0}, 1.4},        // the hysteresis below it
        {1, {1.0, 0.0}, {0.05, 0.0}, 1.4},         // the hysteresis above it
        {2, {1.0, -2.0}, {0.0, 0.0}, 2.0},         // window: the levels
        {5, {1.0, -1.0}, {0.05, 0.1}, 1.8},        // each level with its own hysteresis
        {5, {-1.0, 1.0}, {0.1, 0.05}, 1.8},
    };
    for (const auto& k : cases) {
        // The kind comes first because it decides which level indexes can be set.
        c.setTriggerKind(k.kind);
        for (std::uint32_t i = 0; i < 2; ++i) {
            c.setTriggerHysteresis(i, k.hystereses[i]);
            c.setTriggerLevel(i, k.levels[i]);
        }
        EXPECT_NEAR(c.getTriggerRequiredRange(), k.required / 0.95, 1e-12) << k.kind;
    }
    c.setTriggerLevelMode(kTriggerLevelRelative);
    // A relative level fits every range, so it demands none.
    EXPECT_EQ(c.getTriggerRequiredRange(), 0.0);
}

TEST_F(ChannelTest, KindsAndConditions) {
    OscilloscopeChannel& c = channel(0);
    EXPECT_EQ(c.getTriggerKind(), 0u);
    EXPECT_EQ(c.getTriggerCondition(), 2u);
    EXPECT_EQ(c.getTriggerTimeCount(), 1u);
    EXPECT_EQ(c.getTriggerLevelCount(), 1u);
    EXPECT_EQ(c.getTriggerHysteresisCount(), 1u);

    // Drops earlier entries, so the counts below come from the kind change alone.
    timing->log.clear();
    c.setTriggerKind(1);  // allows conditions 3 and 4 only
    // Condition 2 is not allowed for kind 1, so the channel moves to condition 3. That one has two
    // times, and both are verified again.
    EXPECT_EQ(c.getTriggerCondition(), 3u);
    EXPECT_EQ(c.getTriggerTimeCount(), 2u);
    EXPECT_EQ(timing->log.count("verifyChannelTriggerTime(0,0,3)"), 1u);
    EXPECT_EQ(timing->log.count("verifyChannelTriggerTime(0,1,3)"), 1u);

    c.setTriggerCondition(2);  // not allowed for kind 1
    EXPECT_EQ(c.getTriggerCondition(), 3u);
    c.setTriggerKind(3);  // not offered
    EXPECT_EQ(c.getTriggerKind(), 1u);
    c.setTriggerKind(2);  // no conditions
    // 5 is what the channel reports when the kind has no conditions; no trigger times remain then
    // either.
    EXPECT_EQ(c.getTriggerCondition(), 5u);
    EXPECT_EQ(c.getTriggerTimeCount(), 0u);
    EXPECT_EQ(c.getTriggerTime(0), 0.0);

    scope->setMeasureMode(kMeasureModeStream);
    // Stream mode offers no trigger kinds, and 13 is what is reported then. The queries ending in
    // For take the mode as an argument, so they still answer for block mode.
    EXPECT_EQ(c.getTriggerKind(), 13u);
    EXPECT_EQ(c.getTriggerKinds(), 0u);
    EXPECT_EQ(c.getTriggerLevelModes(), 0u);
    EXPECT_FALSE(c.getTriggerEnabled());
    EXPECT_EQ(c.getTriggerLevelMax(), 0.0);
    // Bits 0, 1, 2 and 5 are set; bit 3 is clear, which is why kind 3 was refused above.
    EXPECT_EQ(c.getTriggerKindsFor(kMeasureModeBlock), 0b100111u);
    EXPECT_EQ(c.getTriggerConditionsFor(kMeasureModeBlock, 0), 0b111u);
    EXPECT_EQ(c.getTriggerTimeCountFor(kMeasureModeBlock, 0, 2), 1u);
    EXPECT_EQ(c.getTriggerTimeCountFor(kMeasureModeStream, 0, 2), 0u);
}

TEST_F(ChannelTest, TriggerTimes) {
    OscilloscopeChannel& c = channel(0);
    EXPECT_EQ(c.getTriggerTime(0), 0.001);
    c.setTriggerTime(0, -1.0);
    EXPECT_EQ(c.getTriggerTime(0), 0.0);
    c.setTriggerTime(1, 0.5);  // condition 2 has one time
    EXPECT_EQ(c.getTriggerTime(1), 0.0);
    EXPECT_EQ(c.verifyTriggerTime(1, 0.5), 0.0);
    // Judged for kind 1 and condition 3, which have a second time, so 0.5 passes although the
    // channel's own condition has only one.
    EXPECT_EQ(c.verifyTriggerTimeFor(1, 0.5, kMeasureModeBlock, 1e6, 1, 3), 0.5);
}

TEST_F(ChannelTest, TriggerEnableNeedsAvailability) {
    OscilloscopeChannel& c = channel(0);
    // Bit 0 stands for channel 0. While its trigger is unavailable a change is refused, so it
    // stays enabled until the owner checks again.
    timing->unavailableTriggers = 0b1;
    c.setTriggerEnabled(false);
    EXPECT_TRUE(c.getTriggerEnabled());
    channel(1).setTriggerEnabled(true);
    EXPECT_TRUE(channel(1).getTriggerEnabled());

    scope->setSampleFrequency(50e6);  // the owner re-checks
    EXPECT_FALSE(c.getTriggerEnabled());
    EXPECT_TRUE(channel(1).getTriggerEnabled());
}

TEST_F(ChannelTest, InputSettings) {
    OscilloscopeChannel& c = channel(0);
    // Gains are limited to plus or minus 1e6, and 0 ends as 1. NaN is refused, so the last row
    // keeps the 10 of the row before; the order matters.
    const struct {
        double request;
        double gain;
    } gains[] = {{0.0, 1.0}, {2e6, 1e6}, {-2e6, -1e6}, {10.0, 10.0}, {std::numeric_limits<double>::quiet_NaN(), 10.0}};
    for (const auto& g : gains) {
        c.setProbeGain(g.request);
        EXPECT_EQ(c.getProbeGain(), g.gain) << g.request;
    }
    c.setProbeOffset(5e6);
    EXPECT_EQ(c.getProbeOffset(), 1e6);

    // The nearest offered bandwidth wins. 10.5e6 lies midway between 1e6 and 20e6 and goes up,
    // while 10e6 goes down. A request of 0 leaves the 20e6 already set.
    const struct {
        double request;
        double bandwidth;
    } bandwidths[] = {{10e6, 1e6}, {10.5e6, 20e6}, {0.0, 20e6}, {1e9, 100e6}, {1.0, 1e6}};
    for (const auto& b : bandwidths) {
        c.setBandwidth(b.request);
        EXPECT_EQ(c.getBandwidth(), b.bandwidth) << b.request;
    }

    EXPECT_EQ(c.getConnectorType(), 1u);
    EXPECT_EQ(c.getImpedance(), 1e6);
    EXPECT_TRUE(c.hasConnectionTest());
    EXPECT_FALSE(channel(1).hasConnectionTest());
    EXPECT_TRUE(c.isAvailable());
    EXPECT_EQ(c.getIndex(), 0);
    EXPECT_EQ(channel(1).getIndex(), 1);
}

TEST_F(ChannelTest, HardwareAnswersPassUnchanged) {
    FakeOscilloscopeScript script = hardware->script();
    script.channels[1].rawType = 3;
    // These are the bit patterns of the smallest and largest signed 64-bit numbers. As unsigned
    // values the minimum is above the maximum, so the channel must hand them on without ordering
    // or narrowing them.
    script.channels[1].rawValueMin = 0x8000000000000000ull;
    script.channels[1].rawValueZero = 0;
    script.channels[1].rawValueMax = 0x7FFFFFFFFFFFFFFFull;
    script.channels[1].rangeMaxReachable = false;
    script.channels[1].triggered = true;
    hardware->setScript(script);
    OscilloscopeChannel& c = channel(1);
    EXPECT_EQ(c.getDataRawType(), 3u);
    EXPECT_EQ(c.getDataRawValueMin(), 0x8000000000000000ull);
    EXPECT_EQ(c.getDataRawValueZero(), 0u);
    EXPECT_EQ(c.getDataRawValueMax(), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_FALSE(c.isRangeMaxReachable());
    EXPECT_TRUE(c.isTriggered());
    EXPECT_FALSE(channel(0).isTriggered());
}

TEST_F(ChannelTest, SafeGroundIsStoredOnlyWhenTheHardwareTakesIt) {
    OscilloscopeChannel& without = channel(0);
    without.setSafeGroundEnabled(true);
    without.setSafeGroundThreshold(0.2);
    EXPECT_FALSE(without.getSafeGroundEnabled());
    EXPECT_EQ(without.getSafeGroundThreshold(), 0.0);
    EXPECT_EQ(without.getSafeGroundThresholdMax(), 0.0);
    // Channel 0 has no safe ground, so the request ends in the channel and never reaches the
    // hardware.
    EXPECT_EQ(hardware->log().count("setSafeGroundEnabled(0,1)"), 0u);

    OscilloscopeChannel& with = channel(1);
    EXPECT_EQ(with.getSafeGroundThreshold(), 0.03);
    with.setSafeGroundThreshold(1.0);
    EXPECT_EQ(with.getSafeGroundThreshold(), 0.5);  // clamped by the verification
    with.setSafeGroundEnabled(true);
    EXPECT_TRUE(with.getSafeGroundEnabled());
    EXPECT_TRUE(block().channelSettings[1]->safeGroundEnabled);

    FakeOscilloscopeScript script = hardware->script();
    // From here on the fake hardware refuses safe ground changes, and the channel must keep its
    // old values.
    script.safeGroundResult = false;
    hardware->setScript(script);
    with.setSafeGroundEnabled(false);
    with.setSafeGroundThreshold(0.1);
    EXPECT_TRUE(with.getSafeGroundEnabled());
    EXPECT_EQ(with.getSafeGroundThreshold(), 0.5);
    // The hardware was asked once, so the setting stayed on because of its answer and not because
    // the request was dropped earlier.
    EXPECT_EQ(hardware->log().count("setSafeGroundEnabled(1,0)"), 1u);
}

}  // namespace
