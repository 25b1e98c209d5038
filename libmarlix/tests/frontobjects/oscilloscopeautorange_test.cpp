/*
 * Checks how a fetch moves the range of an auto-ranged channel: one step up after a full-scale
 * sample, one step down after a small signal. Each test opens on a chosen range, measures prepared
 * codes and fetches, and reads the range afterwards, since the fetch is what triggers the move.
 * The settings at the start of the measurement and those at the fetch both count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "frontobjects/datafixture.h"

using namespace scope_test;

namespace {

// Channel 0 with the test ranges 0.2, 0.4, 0.8, 2 and 4 V and unsigned 16-bit codes, zero at 0x8000.
class ScopeAutoRange : public DataFixture {
  protected:
    // Passing false leaves auto ranging on; a range set with true would end it.
    void openOnRange(double range) {
        openBlock(64, 0.0);
        channel(0).setRange(range, false);
    }

    // All samples get code except sample 40, which gets peak. With the default peak, code 0x8000
    // gives a flat zero signal.
    void measureCodes(std::uint16_t code, std::uint16_t peak = 0x8000) {
        std::vector<std::uint16_t> codes(64, code);
        codes[40] = peak;
        FakeChannelData data;
        data.samples = bytesOf(codes);
        record(0, data);
        measure();
    }

    // Raw data is enough, as the tests want only the effect on the range. A failed ASSERT leaves
    // just this helper, not the calling test.
    void fetch() {
        std::vector<std::uint16_t> raw(64);
        void* buffers[] = {raw.data()};
        ASSERT_EQ(scope->getDataRaw(buffers, 1, 0, 64), 64u);
    }
};

TEST_F(ScopeAutoRange, OneStepPerFetchAndTheStartsScaling) {
    openOnRange(0.8);
    measureCodes(0x8000, 0xFFFF);
    std::vector<float> values(64);
    float* buffers[] = {values.data()};
    ASSERT_EQ(scope->getData(buffers, 1, 0, 64), 64u);
    // 0xFFFF is 0x7FFF above zero, the full 0.8 V. Scaling with the new 2 V range would give 2.0
    // instead.
    EXPECT_EQ(values[40], 0.8f);
    EXPECT_EQ(channel(0).getRange(), 2.0) << "one range up, not to the largest";
}

// A small signal on the 2 V range (next lower 0.8 V) moves down unless something changed after the
// start takes the channel out of auto ranging.
TEST_F(ScopeAutoRange, QualifiesOnlyWhatWasAndIsAutoRanged) {
    // beforeStart runs ahead of the measurement, afterStart between the measurement and the fetch;
    // range is what the fetch must leave.
    struct Case {
        const char* name;
        std::function<void(OscilloscopeChannel&)> beforeStart;
        std::function<void(OscilloscopeChannel&)> afterStart;
        double range;
    };
    const auto nothing = [](OscilloscopeChannel&) {};
    const Case cases[] = {
        {"auto ranging throughout", nothing, nothing, 0.8},
        {"switched on after the start", [](auto& c) { c.setAutoRanging(false); },
         [](auto& c) { c.setAutoRanging(true); }, 2.0},
        {"switched off after the start", nothing, [](auto& c) { c.setAutoRanging(false); }, 2.0},
        {"disabled after the start", nothing, [](auto& c) { c.setEnabled(false); }, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openOnRange(2.0);
        c.beforeStart(channel(0));
        measureCodes(0x8000);
        c.afterStart(channel(0));
        fetch();
        EXPECT_EQ(channel(0).getRange(), c.range);
        scope->setEventCallback(nullptr, nullptr);
    }

    SCOPED_TRACE("the measurement after switching on");
    openOnRange(2.0);
    channel(0).setAutoRanging(false);
    measureCodes(0x8000);
    channel(0).setAutoRanging(true);
    // This data was measured with auto ranging off, so the range stays at 2 V. Only the second
    // measurement, started with it on, brings 0.8 V.
    fetch();
    measureCodes(0x8000);
    fetch();
    EXPECT_EQ(channel(0).getRange(), 0.8);
}

// Absolute trigger levels that need the 2 V range hold the channel there with a small signal.
TEST_F(ScopeAutoRange, NeverBelowWhatTheTriggerLevelsNeed) {
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute level 1.5 V" : "relative level");
        openOnRange(2.0);
        if (absolute) {
            // The mode comes first because a level is read in the current mode; as a relative
            // level, 1.5 would be clamped to 1.
            channel(0).setTriggerLevelMode(kTriggerLevelAbsolute);
            channel(0).setTriggerLevel(0, 1.5);
            // Makes sure the level really rules out 0.8 V while 2 V still holds it; otherwise the
            // check below would prove nothing.
            ASSERT_GT(channel(0).getTriggerRequiredRange(), 0.8);
            ASSERT_LE(channel(0).getTriggerRequiredRange(), 2.0);
        }
        measureCodes(0x8000);
        fetch();
        EXPECT_EQ(channel(0).getRange(), absolute ? 2.0 : 0.8);
        scope->setEventCallback(nullptr, nullptr);
    }
}

}  // namespace
