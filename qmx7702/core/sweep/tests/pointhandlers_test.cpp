/*
 * Drives the message handler by hand through the path of one sweep point and checks what each step
 * stores, posts and releases. A thread message copies a record into ScopeData and posts a point
 * message; the point steps then transform the record, hand an amplitude back to the device thread
 * and store the finished point in the series of the run mode. The pending flag on DevThread is the
 * hand-over between both sides: a step that clears it lets the thread go on. No message loop runs
 * here, so a test must send each follow-up message itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/sweep/pointhandlers.h"
#include "core/sweep/tests/sweep_fixture.h"

namespace {

using Posts = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The handlers against a real device thread resting in standby: they only use its accessors.
class SweepHandlers : public testing::Test {
  protected:
    // Members are built in declaration order before this body runs: the globals first, then the
    // thread that needs them. Taking the bus here drops the start-up messages, so later checks on
    // posts see just what the handler posted.
    SweepHandlers() {
        SystemData->SamplingPara.SmingPntsM = 1;
        SystemData->SamplingPara.SmingPntsZC = 1;
        SystemData->SamplingPara.SmingPntsFC = 1;
        SystemData->SamplingPara.CaliAct = false;
        globals.bus.take();  // the new thread's standby
    }

    ScopedSweepGlobals globals;
    ScopedDeviceThread thread;
    TSweepMessageHandler handler;
};

TEST_F(SweepHandlers, ThreadStateKeepsStateAndModeFromTheLowBytes) {
    // The upper bytes are noise that must be masked off: 0x1203 gives state 3 and 0x3402 gives
    // mode 2.
    handler.HandleMessage(WM_THREAD_STATE, 0x1203, 0x3402);
    EXPECT_EQ(handler.GetThreadState(), 3);
    EXPECT_EQ(handler.GetRunMode(), 2);
}

TEST_F(SweepHandlers, ThreadDataCopiesRecordsButNotThePointCompleteNotice) {
    ScopeData = SyntheticRecord(9, 123.0, 0.0, 0.0);
    handler.HandleMessage(WM_THREAD_DATA, kPointComplete, 0);
    handler.HandleMessage(WM_THREAD_DATA, kPointComplete + 4, 0);  // no sub-code of the topic
    EXPECT_EQ(ScopeData.Frequency, 123.0);
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{kPointComplete, 0}}));

    // The thread in standby holds an empty record.
    for (const std::uint32_t record : {1u, 2u}) {
        // The marker frequency is set again in each round, so reading 0.0 afterwards proves that
        // this record was copied over it.
        ScopeData = SyntheticRecord(9, 123.0, 0.0, 0.0);
        handler.HandleMessage(WM_THREAD_DATA, record, 0);
        EXPECT_EQ(ScopeData.Frequency, 0.0);
        EXPECT_TRUE(ScopeData.Samples.empty());
        EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{record, 0}}));
    }
}

TEST_F(SweepHandlers, EachStepReleasesTheThreadExceptThePointCompleteNotice) {
    ScopeData = SyntheticRecord(0, 1000.0, -20.0, -30.0, 2.0);

    // Raised again before each step, since the step before may have cleared it and the check would
    // then pass without a release.
    DevThread->SetDataPending(true);
    handler.HandleMessage(WM_POINT_DATA, kPresamplingRecord, 0);  // presampling: amplitudes only
    EXPECT_FALSE(DevThread->IsDataPending());
    EXPECT_NEAR(Transform->GetMeanSourceAmplitude(), 2.0, 1e-5);
    EXPECT_TRUE(globals.posted(WM_POINT_DATA).empty());
    EXPECT_TRUE(std::isnan(DevThread->GetLastAmplitude())) << "presampling hands back nothing";

    DevThread->SetDataPending(true);
    handler.HandleMessage(WM_POINT_DATA, kRepetitionRecord, 0);
    EXPECT_FALSE(DevThread->IsDataPending());
    EXPECT_NEAR(Transform->GetRepetition(1).Gain, -20.0, 1e-4);
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{kRepetitionDone, 0}}));

    DevThread->SetDataPending(true);
    // The amplitude handed back is the smaller of the two channels: a source of 2.0 at -20 dB
    // leaves 0.2 at the receiver.
    handler.HandleMessage(WM_POINT_DATA, kPointComplete, 0);
    EXPECT_TRUE(DevThread->IsDataPending()) << "released only once the point is stored";
    EXPECT_NEAR(DevThread->GetLastAmplitude(), 0.2, 1e-6);
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{kPointReady, 0}}));

    // The run mode must be known before the point is stored, because it selects the series; mode 3
    // is the measurement.
    handler.HandleMessage(WM_THREAD_STATE, kStateMeasuring, 3);
    handler.HandleMessage(WM_POINT_DATA, kPointReady, 0);
    EXPECT_FALSE(DevThread->IsDataPending());
    ASSERT_EQ(globals.measurement.GetPointCount(), 1);
    EXPECT_NEAR(globals.measurement.GetPoint(0)->Magnitude, -20.0, 1e-4);
    EXPECT_NEAR(globals.measurement.GetPoint(0)->Phase, -30.0, 1e-4);
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{kMeasurementPointStored, 0}}));
}

TEST_F(SweepHandlers, StoredPointGoesToTheSeriesOfTheRunMode) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t posted;
    };
    // Mode 0 belongs to no series: nothing is stored or posted, yet the thread is still released.
    for (const Case c : {Case{1, 6}, Case{2, 7}, Case{3, 8}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        FactCalibrationData->Series.Clear();
        ZeroCalibrationData->Series.Clear();
        globals.measurement.ClearPoints();
        // Puts a finished point into the transform without going through the handler, so the store
        // step has something to store.
        TransformPoint(SyntheticRecord(0, 1000.0, -20.0, -30.0));
        handler.HandleMessage(WM_THREAD_STATE, kStateMeasuring, c.mode);
        DevThread->SetDataPending(true);

        handler.HandleMessage(WM_POINT_DATA, kPointReady, 0);

        EXPECT_EQ(FactCalibrationData->GetCount(), c.mode == 1 ? 1 : 0);
        EXPECT_EQ(ZeroCalibrationData->GetCount(), c.mode == 2 ? 1 : 0);
        EXPECT_EQ(globals.measurement.GetPointCount(), c.mode == 3 ? 1 : 0);
        EXPECT_EQ(globals.posted(WM_POINT_DATA), (c.posted ? Posts{{c.posted, 0}} : Posts{}));
        EXPECT_FALSE(DevThread->IsDataPending());
    }
}

TEST_F(SweepHandlers, OnlyAPositiveMinimumAmplitudeGoesBack) {
    // A marker value: if it is still there after PassMinAmplitude, nothing was handed back.
    DevThread->SetLastAmplitude(0.5);
    TScopeData silentReceiver = SyntheticRecord(0, 1000.0, 0.0, 0.0);
    for (TSamplePair& pair : silentReceiver.Samples)
        pair.Receiver = 0.0f;
    TScopeData noPeriod = SyntheticRecord(0, 1000.0, 0.0, 0.0);
    noPeriod.SamplesPerPeriod = 0.0;  // the transform cannot tell an amplitude

    for (const TScopeData* record : {&silentReceiver, &noPeriod}) {
        TransformPoint(*record);
        handler.PassMinAmplitude();
        EXPECT_EQ(DevThread->GetLastAmplitude(), 0.5);
    }
    // The receiver is again the smaller channel: 0.3 at -6 dB is about 0.150.
    TransformPoint(SyntheticRecord(0, 1000.0, -6.0, 0.0, 0.3));
    handler.PassMinAmplitude();
    EXPECT_NEAR(DevThread->GetLastAmplitude(), 0.3 * std::pow(10.0, -6.0 / 20), 1e-6);
}

TEST_F(SweepHandlers, WithoutATransformTheRecordIsNotReleased) {
    // Releasing it would let the sweep run on and report success with points missing; held, the
    // thread ends the run with its hand-over time-out.
    Transform.reset();
    for (const std::uint32_t step : {1u, 2u}) {
        DevThread->SetDataPending(true);
        handler.HandleMessage(WM_POINT_DATA, step, 0);
        EXPECT_TRUE(DevThread->IsDataPending());
    }
    // The pending flag is still up from the last round of the loop, so it needs no new raise
    // before the store step.
    DataProcessing.reset();
    handler.HandleMessage(WM_THREAD_STATE, kStateMeasuring, 3);
    handler.HandleMessage(WM_POINT_DATA, kPointReady, 0);
    EXPECT_TRUE(DevThread->IsDataPending());
    // Covers all three steps above: a step that cannot do its work must not start the next one
    // either.
    EXPECT_TRUE(globals.posted(WM_POINT_DATA).empty());
}

}  // namespace
