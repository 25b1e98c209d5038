// One thread measures blocks with auto ranging, which moves the channels' ranges (and, in absolute
// level mode, the trigger levels' fractions) from the fetching thread, while another thread reads
// every getter of the same oscilloscope, as the header allows. Under ThreadSanitizer no access races;
// everywhere the ranges read are ranges of the channel's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "acquisitionapi/acquisitionmodels.h"
#include "modelapi/scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace acquisitionapi::autorangereaders {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kLength = 5000;

// Sets up short blocks with auto ranging and holds what the two threads share. The channel count
// and the range lists are written before the reader thread starts and only read afterwards, so
// they need no lock; the flag for a wrong range is atomic because the reader sets it.
class AutoRangeReaders : public modelapi::ScenarioApi, public testing::WithParamInterface<Model> {
  protected:
    void setUpBlocks() {
        // Time scale 0 lets the emulated instrument measure as fast as it computes, so the range
        // changes follow each other quickly.
        ASSERT_NE(plug<Marlix::Emulator::InstrumentBehind>(paced(GetParam().scenario, 0.0)), nullptr);
        ASSERT_NE(openOscilloscope(), 0u);
        ASSERT_EQ(ScpSetMeasureMode(scope, modelapi::kBlock), modelapi::kBlock);
        // A model with a single channel measures with one; others use their first two and switch
        // the rest off.
        channels = std::min<uint16_t>(ScpGetChannelCount(scope), 2);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, ch < channels ? 1 : 0);
            ScpChSetAutoRanging(scope, ch, 1);
        }
        // The levels then keep their value across the range changes, so their fractions move.
        if ((ScpChTrGetLevelModes(scope, 0) & MARLIX_TRIGGERLEVELMODE_ABSOLUTE) != 0)
            ScpChTrSetLevelMode(scope, 0, MARLIX_TRIGGERLEVELMODE_ABSOLUTE);
        // A time-out of 0 triggers each block at once, so no round depends on the signal crossing
        // a level.
        ScpSetTriggerTimeOut(scope, 0.0);
        // The length must be taken exactly, since the buffers and the fetch check both use
        // kLength.
        ASSERT_EQ(ScpSetRecordLength(scope, kLength), kLength);
        ranges.resize(channels);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            // The first call, without a buffer, only returns the number of ranges; the second
            // fills the list sized by it.
            ranges[ch].resize(ScpChGetRanges(scope, ch, nullptr, 0));
            ScpChGetRanges(scope, ch, ranges[ch].data(), static_cast<uint32_t>(ranges[ch].size()));
        }
    }

    // Every getter once, on the measuring channels and on every trigger input and output.
    void readAll() {
        // Every call in a pass uses this one copy of the handle. The buffers below are scratch
        // space: their contents are not checked, as the calls matter here only for the accesses
        // they make.
        const uint32_t h = scope;
        double values[64];
        char text[64];
        ScpGetChannelCount(h); ScpGetMeasureModes(h); ScpGetMeasureMode(h);
        uint8_t resolutions[16];
        ScpGetResolutions(h, resolutions, 16); ScpGetResolution(h); ScpIsResolutionEnhanced(h);
        ScpIsResolutionEnhancedEx(h, 12); ScpGetAutoResolutionModes(h); ScpGetAutoResolutionMode(h);
        ScpGetClockSources(h); ScpGetClockSource(h); ScpGetClockSourceFrequency(h);
        ScpGetClockSourceFrequencies(h, values, 64); ScpGetClockOutputs(h); ScpGetClockOutput(h);
        ScpGetClockOutputFrequency(h); ScpGetClockOutputFrequencies(h, values, 64);
        ScpGetRecordLengthMax(h); ScpGetRecordLength(h); ScpGetSampleFrequencyMax(h); ScpGetSampleFrequency(h);
        ScpGetSegmentCountMax(h); ScpGetSegmentCount(h); ScpGetPreSampleRatio(h); ScpHasTrigger(h);
        ScpGetTriggerTimeOut(h); ScpHasTriggerDelay(h); ScpGetTriggerDelayMax(h); ScpGetTriggerDelay(h);
        ScpHasTriggerHoldOff(h); ScpGetTriggerHoldOffCountMax(h); ScpGetTriggerHoldOffCount(h);
        ScpIsDataReady(h); ScpIsDataOverflow(h); ScpIsRunning(h); ScpIsTriggered(h); ScpIsTimeOutTriggered(h);
        ScpIsForceTriggered(h); ScpGetValidPreSampleCount(h); ScpHasConnectionTest(h);
        ScpIsConnectionTestCompleted(h);
        for (uint16_t i = 0; i < DevTrGetInputCount(h); ++i) {
            DevTrInIsAvailable(h, i); DevTrInGetEnabled(h, i); DevTrInGetId(h, i); DevTrInGetName(h, i, text, 64);
            DevTrInGetKinds(h, i); DevTrInGetKind(h, i); ScpTrInIsTriggered(h, i);
        }
        for (uint16_t i = 0; i < DevTrGetOutputCount(h); ++i) {
            DevTrOutGetEnabled(h, i); DevTrOutGetEvents(h, i); DevTrOutGetEvent(h, i); DevTrOutGetId(h, i);
            DevTrOutGetName(h, i, text, 64);
        }
        for (uint16_t ch = 0; ch < channels; ++ch) {
            ScpChIsAvailable(h, ch); ScpChGetEnabled(h, ch); ScpChGetAutoRanging(h, ch); ScpChGetConnectorType(h, ch);
            ScpChIsDifferential(h, ch); ScpChGetImpedance(h, ch); ScpChGetCouplings(h, ch); ScpChGetCoupling(h, ch);
            ScpChGetBandwidths(h, ch, values, 64); ScpChGetBandwidth(h, ch); ScpChGetProbeGain(h, ch);
            ScpChGetProbeOffset(h, ch); ScpChHasConnectionTest(h, ch); ScpChIsRangeMaxReachable(h, ch);
            ScpChGetRanges(h, ch, values, 64); ScpChHasSafeGround(h, ch); ScpChGetSafeGroundEnabled(h, ch);
            ScpChGetSafeGroundThresholdMin(h, ch); ScpChGetSafeGroundThresholdMax(h, ch);
            ScpChGetSafeGroundThreshold(h, ch); ScpChGetDataValueMin(h, ch); ScpChGetDataValueMax(h, ch);
            ScpChGetDataRawType(h, ch); ScpChGetDataRawValueMin(h, ch); ScpChGetDataRawValueZero(h, ch);
            ScpChGetDataRawValueMax(h, ch); ScpChHasTrigger(h, ch); ScpChTrIsAvailable(h, ch);
            ScpChTrIsTriggered(h, ch); ScpChTrGetEnabled(h, ch); ScpChTrGetKinds(h, ch); ScpChTrGetKind(h, ch);
            ScpChTrGetLevelModes(h, ch); ScpChTrGetLevelMode(h, ch); ScpChTrGetConditions(h, ch);
            ScpChTrGetCondition(h, ch); ScpChTrGetLevelCount(h, ch); ScpChTrGetHysteresisCount(h, ch);
            ScpChTrGetTimeCount(h, ch);
            // Indexes 0 and 1 are read whatever the counts above returned, so a channel with fewer
            // levels or times is asked for an index beyond them too.
            for (uint32_t i = 0; i < 2; ++i) {
                ScpChTrGetLevel(h, ch, i);
                ScpChTrGetHysteresis(h, ch, i);
                ScpChTrGetTime(h, ch, i);
            }
            // The exact comparison of doubles is intended: a range in use must be one of the
            // listed values, and one caught halfway through a change would match none. A flag
            // collects the result, so that thousands of passes give one failure after the join.
            const double range = ScpChGetRange(h, ch);
            if (std::find(ranges[ch].begin(), ranges[ch].end(), range) == ranges[ch].end())
                foreignRange.store(true);
        }
    }

    uint16_t channels = 0;
    std::vector<std::vector<double>> ranges;  // of each measuring channel
    std::atomic<bool> foreignRange{false};
};

// Runs the measuring loop on this thread and the getters on a second one, then judges the counts,
// the flag and the ranges once the reader has been joined.
TEST_P(AutoRangeReaders, GettersOnAnotherThreadSeeOldOrNewSettings) {
    withWatchdog(GetParam().name, 600s, [this] {
        setUpBlocks();
        // A failed ASSERT only leaves setUpBlocks, so the test has to stop here itself, before a
        // reader starts on a half-prepared oscilloscope.
        if (HasFatalFailure())
            return;
        // Taken before the first measurement, as the starting point for the check at the end that
        // auto ranging did something.
        std::vector<double> rangesBefore;
        for (uint16_t ch = 0; ch < channels; ++ch)
            rangesBefore.push_back(ScpChGetRange(scope, ch));
        std::atomic<bool> measuring{true};
        std::thread reader([&] {
            while (measuring.load())
                readAll();
        });
        // One buffer for each measuring channel, kLength samples long; the fetch below fills them
        // all in one call.
        std::vector<std::vector<float>> records(channels, std::vector<float>(kLength));
        std::vector<float*> buffers;
        for (std::vector<float>& record : records)
            buffers.push_back(record.data());
        int fetched = 0;
        const int rounds = stressRounds(10);  // LIBCORE_STRESS_ROUNDS=50 for the long run
        for (int round = 0; round < rounds; ++round) {
            // Leaves the loop rather than the function: the reader must still be stopped and
            // joined, because destroying a joinable std::thread ends the process. The failure
            // shows in the count: with 10 rounds and a failed fourth measurement, fetched is at
            // most 3.
            if (!measure())
                break;
            // Only a fetch of the full length counts. It is also the call during which the ranges
            // move while the reader is at work.
            fetched += ScpGetData(scope, buffers.data(), channels, 0, kLength) == kLength ? 1 : 0;
        }
        // The flag has to be cleared before the join, as the reader loops until it sees it.
        measuring.store(false);
        reader.join();
        EXPECT_EQ(fetched, rounds);
        EXPECT_FALSE(foreignRange.load());
        // Auto ranging moved at least one range, or the test would prove nothing.
        bool moved = false;
        // Compares only the first and last ranges, so a channel that moved away and came back does
        // not count as moved; one channel that differs is enough.
        for (uint16_t ch = 0; ch < channels; ++ch)
            moved = moved || ScpChGetRange(scope, ch) != rangesBefore[ch];
        EXPECT_TRUE(moved);
    });
}

ACQUISITION_SUITE_FOR_EVERY_MODEL(AutoRangeReaders);

}  // namespace
}  // namespace acquisitionapi::autorangereaders
