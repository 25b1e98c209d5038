// The channel and channel-trigger functions through the C interface.
#include <gtest/gtest.h>

#include <limits>

#include "scopefunctions.h"

using namespace api_test;

namespace {

// Comparisons with NaN are false, so a plain test against a lower and an upper limit lets it
// through. The rows that pass it expect INVALID_VALUE, not a clipped value, and the setting left
// as it was.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kStream = 1;
constexpr uint32_t kBlock = 2;

// Block mode is chosen for each test because the trigger functions answer NOT_SUPPORTED without
// it. TriggerGettersWhileStreaming then switches away from it on purpose.
class ChFunctions : public ScopeTest {
  protected:
    // The base set-up has to go first, as scope_ is used right after it. A failed ASSERT in SetUp
    // makes GoogleTest skip the test body, so no row runs in the wrong mode.
    void SetUp() override {
        ScopeTest::SetUp();
        ASSERT_EQ(ScpSetMeasureMode(scope_, kBlock), kBlock);
    }
};

// The instrument has two channels, so 0 and 1 are valid and 2 is the first index refused. The last
// row asks for channel 1, which catches a check that is off by one in the other direction.
TEST_F(ChFunctions, ChannelIndexAtTheCountIsRefused) {
    runRows(scope_, {
        {"range", [](uint32_t h) { return ScpChGetRange(h, 2); }, 0, MARLIX_STATUS_INVALID_CHANNEL},
        {"enable", [](uint32_t h) { return ScpChSetEnabled(h, 2, 1); }, 0, MARLIX_STATUS_INVALID_CHANNEL},
        {"trigger level", [](uint32_t h) { return ScpChTrGetLevel(h, 2, 0); }, 0, MARLIX_STATUS_INVALID_CHANNEL},
        {"the last channel below the count", [](uint32_t h) { return ScpChGetEnabled(h, 1); }, 1, MARLIX_STATUS_SUCCESS},
    });
}

// The rows share one oscilloscope and build on each other, so their order matters. A refused call
// returns the value still in force: range 100 is clipped to 40, and the ranges 0 and NaN after it
// both answer 40. A new row in between must leave the later expectations true.
TEST_F(ChFunctions, InputSettings) {
    // A coupling is one bit: 3 has two bits set, 32 and 8 are single bits that this channel does
    // not offer, and all three leave coupling 1. A range between two steps goes up, so 2.1 gives 4
    // with VALUE_MODIFIED, while 2.0000000001 counts as 2 and reports SUCCESS. Whether a range is
    // taken exactly, modified or clipped, it ends auto ranging, which is why that is switched on
    // again before each of them.
    runRows(scope_, {
        {"coupling 0", [](uint32_t h) { return double(ScpChSetCoupling(h, 0, 1)); }, 1, MARLIX_STATUS_SUCCESS},
        {"two coupling bits", [](uint32_t h) { return double(ScpChSetCoupling(h, 0, 3)); }, 1,
         MARLIX_STATUS_INVALID_VALUE},
        {"coupling bit 5", [](uint32_t h) { return double(ScpChSetCoupling(h, 0, 32)); }, 1,
         MARLIX_STATUS_INVALID_VALUE},
        {"coupling not offered", [](uint32_t h) { return double(ScpChSetCoupling(h, 0, 8)); }, 1,
         MARLIX_STATUS_INVALID_VALUE},
        {"auto ranging on", [](uint32_t h) { return ScpChSetAutoRanging(h, 0, 1); }, 1, MARLIX_STATUS_SUCCESS},
        {"range within the tolerance", [](uint32_t h) { return ScpChSetRange(h, 0, 2.0000000001); }, 2,
         MARLIX_STATUS_SUCCESS},
        {"auto ranging ended", [](uint32_t h) { return ScpChGetAutoRanging(h, 0); }, 0, MARLIX_STATUS_SUCCESS},
        {"auto ranging on again", [](uint32_t h) { return ScpChSetAutoRanging(h, 0, 1); }, 1, MARLIX_STATUS_SUCCESS},
        {"range between two", [](uint32_t h) { return ScpChSetRange(h, 0, 2.1); }, 4, MARLIX_STATUS_VALUE_MODIFIED},
        {"auto ranging ended by the modified range", [](uint32_t h) { return ScpChGetAutoRanging(h, 0); }, 0,
         MARLIX_STATUS_SUCCESS},
        {"auto ranging on once more", [](uint32_t h) { return ScpChSetAutoRanging(h, 0, 1); }, 1,
         MARLIX_STATUS_SUCCESS},
        {"range above the largest", [](uint32_t h) { return ScpChSetRange(h, 0, 100); }, 40,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"auto ranging ended by the clipped range", [](uint32_t h) { return ScpChGetAutoRanging(h, 0); }, 0,
         MARLIX_STATUS_SUCCESS},
        {"range 0", [](uint32_t h) { return ScpChSetRange(h, 0, 0); }, 40, MARLIX_STATUS_INVALID_VALUE},
        {"range NaN", [](uint32_t h) { return ScpChSetRange(h, 0, kNaN); }, 40, MARLIX_STATUS_INVALID_VALUE},
        {"probe gain 0", [](uint32_t h) { return ScpChSetProbeGain(h, 0, 0); }, 1, MARLIX_STATUS_INVALID_VALUE},
        {"probe gain above the limit", [](uint32_t h) { return ScpChSetProbeGain(h, 0, 5e6); }, 1e6,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"probe gain NaN", [](uint32_t h) { return ScpChSetProbeGain(h, 0, kNaN); }, 1e6, MARLIX_STATUS_INVALID_VALUE},
        {"probe offset NaN", [](uint32_t h) { return ScpChSetProbeOffset(h, 0, kNaN); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"probe offset below the limit", [](uint32_t h) { return ScpChSetProbeOffset(h, 0, -2e6); }, -1e6,
         MARLIX_STATUS_VALUE_CLIPPED},
        {"safe ground threshold NaN", [](uint32_t h) { return ScpChSetSafeGroundThreshold(h, 1, kNaN); },
         ScpChGetSafeGroundThreshold(scope_, 1), MARLIX_STATUS_INVALID_VALUE},
        {"no safe ground on channel 0", [](uint32_t h) { return ScpChGetSafeGroundEnabled(h, 0); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"ranges of a coupling not offered", [](uint32_t h) { return ScpChGetRangesEx(h, 0, 8, nullptr, 0); }, 0,
         MARLIX_STATUS_INVALID_VALUE},
        {"raw zero", [](uint32_t h) { return double(ScpChGetDataRawValueZero(h, 0)); }, 0x8000,
         MARLIX_STATUS_SUCCESS},
        {"raw type unsigned 16-bit", [](uint32_t h) { return ScpChGetDataRawType(h, 0); }, 1 << 5,
         MARLIX_STATUS_SUCCESS},
    });
}

// The same 16 bits mean different numbers by raw type: 0x8000 is -32768 when signed and 32768 when
// unsigned. The limits come back as 64-bit values, so the sign has to be carried into the upper
// bits.
TEST_F(ChFunctions, SignedRawCodesComeBackSignExtended) {
    // A copy is changed and handed back whole, so channel 0 keeps its unsigned type for the last
    // check.
    Marlix::Fakes::FakeOscilloscopeScript script = fake().script();
    script.channels[1].rawType = 3;  // signed 16-bit
    script.channels[1].rawValueMin = 0x8000;
    script.channels[1].rawValueMax = 0x7FFF;
    fake().setScript(script);
    // Starting at 1, which is neither expected limit, makes a call that writes nothing fail the
    // checks.
    int64_t minimum = 1;
    int64_t maximum = 1;
    // The middle output is left out with a null pointer, and the two around it must still be
    // written.
    ScpChGetDataRawValueRange(scope_, 1, &minimum, nullptr, &maximum);
    EXPECT_EQ(minimum, -32768);
    EXPECT_EQ(maximum, 32767);
    EXPECT_EQ(ScpChGetDataRawValueMin(scope_, 1), -32768);
    // Channel 0 is still unsigned, so its top code stays 65535 and must not turn into -1.
    EXPECT_EQ(ScpChGetDataRawValueMax(scope_, 0), 0xFFFF);
}

// Channel 1 is used because channel 0 has no safe ground and would answer NOT_SUPPORTED instead.
// Both setters are refused during a measurement, but verifying a threshold changes nothing and
// still works.
TEST_F(ChFunctions, SafeGroundIsRefusedWhileMeasuring) {
    ASSERT_EQ(ScpStart(scope_), 1);
    runRows(scope_, {
        {"enable", [](uint32_t h) { return ScpChSetSafeGroundEnabled(h, 1, 1); }, 0, MARLIX_STATUS_UNSUCCESSFUL},
        {"threshold", [](uint32_t h) { return ScpChSetSafeGroundThreshold(h, 1, 0.2); },
         ScpChGetSafeGroundThreshold(scope_, 1), MARLIX_STATUS_UNSUCCESSFUL},
        {"verification still answers", [](uint32_t h) { return ScpChVerifySafeGroundThreshold(h, 1, 0.2); }, 0.2,
         MARLIX_STATUS_SUCCESS},
    });
    // The enable call that returned 0 above is repeated after the stop and now returns 1, so it
    // was the running measurement that refused it, not the channel.
    ASSERT_EQ(ScpStop(scope_), 1);
    runRows(scope_, {{"enable when idle", [](uint32_t h) { return ScpChSetSafeGroundEnabled(h, 1, 1); }, 1,
                      MARLIX_STATUS_SUCCESS}});
}

// The rows depend on their order. Relative levels end at 1, so 1.2 is clipped to 1 and the NaN
// after it still answers 1. Condition 2 brings a single time, so time index 0 exists and index 1
// is refused. Kind 4 then takes the conditions away: asking for the current one is NOT_SUPPORTED,
// while asking for the set of them is a valid question with the answer 0.
TEST_F(ChFunctions, TriggerValues) {
    // The getters in the value column run while the table is built, before its first row. The
    // refused hysteresis and time calls must therefore answer what was set when the test began.
    runRows(scope_, {
        {"rising kind", [](uint32_t h) { return double(ScpChTrSetKind(h, 0, 1)); }, 1, MARLIX_STATUS_SUCCESS},
        {"kind bit 13", [](uint32_t h) { return double(ScpChTrSetKind(h, 0, uint64_t{1} << 13)); }, 1,
         MARLIX_STATUS_INVALID_VALUE},
        {"one level", [](uint32_t h) { return ScpChTrGetLevelCount(h, 0); }, 1, MARLIX_STATUS_SUCCESS},
        {"level index 1", [](uint32_t h) { return ScpChTrGetLevel(h, 0, 1); }, 0, MARLIX_STATUS_INVALID_INDEX},
        {"relative levels", [](uint32_t h) { return ScpChTrSetLevelMode(h, 0, 1); }, 1, MARLIX_STATUS_SUCCESS},
        {"level 0.7", [](uint32_t h) { return ScpChTrSetLevel(h, 0, 0, 0.7); }, 0.7, MARLIX_STATUS_SUCCESS},
        {"level 1.2", [](uint32_t h) { return ScpChTrSetLevel(h, 0, 0, 1.2); }, 1, MARLIX_STATUS_VALUE_CLIPPED},
        {"level NaN", [](uint32_t h) { return ScpChTrSetLevel(h, 0, 0, kNaN); }, 1, MARLIX_STATUS_INVALID_VALUE},
        {"hysteresis NaN", [](uint32_t h) { return ScpChTrSetHysteresis(h, 0, 0, kNaN); },
         ScpChTrGetHysteresis(scope_, 0, 0), MARLIX_STATUS_INVALID_VALUE},
        {"condition with one time", [](uint32_t h) { return ScpChTrSetCondition(h, 0, 2); }, 2,
         MARLIX_STATUS_SUCCESS},
        {"time 0", [](uint32_t h) { return ScpChTrSetTime(h, 0, 0, 0); }, ScpChTrGetTime(scope_, 0, 0),
         MARLIX_STATUS_INVALID_VALUE},
        {"time NaN", [](uint32_t h) { return ScpChTrSetTime(h, 0, 0, kNaN); }, ScpChTrGetTime(scope_, 0, 0),
         MARLIX_STATUS_INVALID_VALUE},
        {"time index 1", [](uint32_t h) { return ScpChTrGetTime(h, 0, 1); }, 0, MARLIX_STATUS_INVALID_INDEX},
        {"kind without conditions", [](uint32_t h) { return double(ScpChTrSetKind(h, 0, 4)); }, 4,
         MARLIX_STATUS_SUCCESS},
        {"no condition to get", [](uint32_t h) { return ScpChTrGetCondition(h, 0); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"no conditions, no status", [](uint32_t h) { return ScpChTrGetConditions(h, 0); }, 0,
         MARLIX_STATUS_SUCCESS},
    });
}

TEST_F(ChFunctions, TriggerEnable) {
    // Bit n stands for channel n: 0b10 takes the trigger of channel 1 away and leaves that of
    // channel 0. Switching a trigger off needs no availability, so the same channel then reports
    // SUCCESS.
    verify().unavailableTriggers = 0b10;
    runRows(scope_, {
        {"available", [](uint32_t h) { return ScpChTrSetEnabled(h, 0, 1); }, 1, MARLIX_STATUS_SUCCESS},
        {"not available", [](uint32_t h) { return ScpChTrSetEnabled(h, 1, 1); }, 0, MARLIX_STATUS_NOT_AVAILABLE},
        {"disabling reports nothing", [](uint32_t h) { return ScpChTrSetEnabled(h, 1, 0); }, 0,
         MARLIX_STATUS_SUCCESS},
        {"null channel array", [](uint32_t h) {
             // This array is valid, so only the null channel array can be the reason for the
             // refusal.
             const uint8_t triggers[2] = {1, 0};
             return ScpChTrIsAvailableEx(h, 0, kBlock, 1e6, 8, nullptr, triggers, 2);
         }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"null trigger array", [](uint32_t h) {
             // The counterpart of the row before: valid channels, and only the trigger array is
             // null.
             const uint8_t channels[2] = {1, 1};
             return ScpChTrIsAvailableEx(h, 0, kBlock, 1e6, 8, channels, nullptr, 2);
         }, 0, MARLIX_STATUS_INVALID_VALUE},
        {"null array for availability", [](uint32_t h) { return ScpChIsAvailableEx(h, 0, kBlock, 1e6, 8, nullptr, 2); },
         0, MARLIX_STATUS_INVALID_VALUE},
    });
}

// Without block mode there is no trigger: every trigger getter says so.
TEST_F(ChFunctions, TriggerGettersWhileStreaming) {
    ASSERT_EQ(ScpSetMeasureMode(scope_, kStream), kStream);
    // Channel 0 and index 0 are valid in themselves, so the rows show that the mode is checked and
    // not the index. The last row is no trigger getter: switching auto ranging on is refused while
    // streaming too, though InputSettings does it in block mode.
    const std::vector<CallRow> rows{
        {"enabled", [](uint32_t h) { return ScpChTrGetEnabled(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"kinds", [](uint32_t h) { return double(ScpChTrGetKinds(h, 0)); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"kind", [](uint32_t h) { return double(ScpChTrGetKind(h, 0)); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"level modes", [](uint32_t h) { return ScpChTrGetLevelModes(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"level mode", [](uint32_t h) { return ScpChTrGetLevelMode(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"level count", [](uint32_t h) { return ScpChTrGetLevelCount(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"level", [](uint32_t h) { return ScpChTrGetLevel(h, 0, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"hysteresis count", [](uint32_t h) { return ScpChTrGetHysteresisCount(h, 0); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"hysteresis", [](uint32_t h) { return ScpChTrGetHysteresis(h, 0, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"conditions", [](uint32_t h) { return ScpChTrGetConditions(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"condition", [](uint32_t h) { return ScpChTrGetCondition(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"time count", [](uint32_t h) { return ScpChTrGetTimeCount(h, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"time", [](uint32_t h) { return ScpChTrGetTime(h, 0, 0); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
        {"auto ranging", [](uint32_t h) { return ScpChSetAutoRanging(h, 0, 1); }, 0, MARLIX_STATUS_NOT_SUPPORTED},
    };
    runRows(scope_, rows);
}

}  // namespace
