/*
 * Drives an oscilloscope front object through single measurements on a fake and checks its running
 * state, data-ready count and raised events. A test scripts the fake, starts a measurement and
 * then raises hardware notifications by hand; with synchronous delivery their effect can be
 * checked on the next line. The same state decides which notifications are taken: one that fits no
 * running measurement changes nothing. ScopeMeasurement keeps the trigger time-out within the
 * hardware's reach so that no software time-out interferes, while ScopeTimeOut goes beyond it and
 * depends on real waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "frontobjects/measurementfixture.h"
#include "watchdog.h"

using namespace scope_test;
using namespace std::chrono_literals;

namespace {

// 0.005 s at 100 MHz is 500,000 samples, half of the 1e6 the fake can time.
constexpr double kHardwareTimedTimeOut = 0.005;  // within what the fake times itself at 100 MHz

class ScopeMeasurement : public MeasurementFixture {
  protected:
    // Hides the fixture's template of the same name, hence the qualified call. The short time-out
    // keeps the front object from forcing a trigger on its own and upsetting the call counts.
    void open(EventDelivery delivery = EventDelivery::synchronous, bool secondary = false) {
        MeasurementFixture::open<>(delivery, secondary);
        scope->setTriggerTimeOut(kHardwareTimedTimeOut);
    }
};

TEST_F(ScopeMeasurement, RefusedStartsLeaveTheStateAsItWas) {
    open();
    scope->startMeasurement();
    EXPECT_THROW(
        try { scope->startMeasurement(); } catch (const Oscilloscope::EMeasurementRunning& e) {
            EXPECT_STREQ(e.what(), "Measurement running");
            // Rethrown so that the surrounding EXPECT_THROW can check the type after the message
            // has been checked here.
            throw;
        },
        Oscilloscope::EMeasurementRunning);
    EXPECT_TRUE(scope->isRunning());
    EXPECT_EQ(hardware->log().count("start(0)"), 1u);

    ASSERT_TRUE(scope->stop());
    channel(0).setEnabled(false);
    channel(1).setEnabled(false);
    try {
        scope->startMeasurement();
        ADD_FAILURE() << "started without channels";
    } catch (const Oscilloscope::ENoActiveChannels& e) {
        EXPECT_STREQ(e.what(), "No active channels");
    }
    EXPECT_FALSE(scope->isRunning());
    // Still the one start from before: the channel check comes ahead of the hardware call.
    EXPECT_EQ(hardware->log().count("start(0)"), 1u);
}

TEST_F(ScopeMeasurement, FailedHardwareStartsClearRunning) {
    open();
    script([](auto& s) { s.startResult = false; });
    try {
        scope->startMeasurement();
        ADD_FAILURE() << "a refused hardware start was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Hardware start failed");
    }
    EXPECT_FALSE(scope->isRunning());

    // The override throws before it reaches the fake's own start, so the refusal scripted above no
    // longer plays a part. The exception must come through with its own type, and running must be
    // cleared on this path too.
    hardware->throwOnStart = true;
    EXPECT_THROW(scope->startMeasurement(), ECombiSyncMeasurementFailed);
    EXPECT_FALSE(scope->isRunning());
}

TEST_F(ScopeMeasurement, BlockCompletion) {
    // A single-segment block counts 1 even though the hardware reports 7 completed segments. With
    // several segments the hardware's figure is taken, so 4 requested and 3 completed give 3.
    const struct {
        std::uint32_t segments;
        std::uint32_t completed;
        std::uint32_t count;
    } cases[] = {{1, 7, 1}, {4, 4, 4}, {4, 3, 3}};
    for (const auto& c : cases) {
        // Each case gets new objects, so the data-ready count starts from zero again.
        open();
        scope->setSegmentCount(c.segments);
        script([&](auto& s) { s.completedSegmentCount = c.completed; });
        scope->startMeasurement();
        hardware->raiseDataReady();
        EXPECT_FALSE(scope->isRunning()) << c.segments;
        EXPECT_EQ(dataReadyCount(), c.count) << c.segments;
        EXPECT_EQ(raised.count(EVENT_SCP_DATA_READY), 1u) << c.segments;

        // After completion a notification fits no measurement.
        hardware->raiseDataReady();
        EXPECT_EQ(dataReadyCount(), c.count) << c.segments;
        EXPECT_EQ(raised.count(EVENT_SCP_DATA_READY), 1u) << c.segments;
        // The framework calls TearDown once per test, not per case. Calling it here releases this
        // case's objects and waits for library threads; the final call then finds no scope and
        // skips its callback.
        TearDown();
        // The event list belongs to the fixture and outlives the objects, so it would carry this
        // case's event into the next.
        raised.clear();
    }
}

TEST_F(ScopeMeasurement, StopAddsTheCompletedSegmentsOfAMultiSegmentBlock) {
    open();
    scope->setSegmentCount(4);
    script([](auto& s) { s.completedSegmentCount = 2; });
    EXPECT_FALSE(scope->stop());  // nothing runs
    scope->startMeasurement();

    script([](auto& s) { s.stopResult = false; });
    // A stop the hardware refuses leaves the measurement running, so it can be tried again.
    EXPECT_FALSE(scope->stop());
    EXPECT_TRUE(scope->isRunning());

    script([](auto& s) { s.stopResult = true; });
    EXPECT_TRUE(scope->stop());
    EXPECT_FALSE(scope->isRunning());
    // Stopping adds the two completed segments to the count without raising a data-ready event, as
    // the check at the end confirms.
    EXPECT_EQ(dataReadyCount(), 2u);

    // A notification that arrives after the stop must not count the same segments twice.
    hardware->raiseDataReady();
    EXPECT_EQ(dataReadyCount(), 2u);
    EXPECT_EQ(raised.count(EVENT_SCP_DATA_READY), 0u);
}

TEST_F(ScopeMeasurement, StreamingKeepsRunningAndCountsEveryNotification) {
    open();
    scope->setMeasureMode(kMeasureModeStream);
    scope->startMeasurement();
    for (int i = 0; i < 3; ++i) {
        hardware->raiseDataReady();
    }
    EXPECT_TRUE(scope->isRunning());
    EXPECT_EQ(dataReadyCount(), 3u);
    EXPECT_EQ(raised.count(EVENT_SCP_DATA_READY), 3u);
    // Refused by the front object itself: the hardware's log shows no call.
    EXPECT_FALSE(scope->forceTrigger());
    EXPECT_EQ(hardware->log().count("forceTrigger()"), 0u);
}

TEST_F(ScopeMeasurement, OverflowAndTriggerAreRaisedOncePerMeasurement) {
    open();
    hardware->raiseDataOverflow();  // idle
    hardware->raiseTriggered();
    EXPECT_FALSE(scope->isDataOverflow());
    EXPECT_TRUE(raised.all().empty());

    scope->startMeasurement();
    // The second pass repeats both notifications within one measurement; each event must still be
    // raised once.
    for (int i = 0; i < 2; ++i) {
        hardware->raiseDataOverflow();
        hardware->raiseTriggered();
    }
    EXPECT_EQ(raised.count(EVENT_SCP_DATA_OVERFLOW), 1u);
    EXPECT_EQ(raised.count(EVENT_SCP_TRIGGERED), 1u);
    EXPECT_TRUE(scope->isDataOverflow());

    hardware->raiseDataReady();
    EXPECT_TRUE(scope->isTriggered());  // describes the last measurement
    // A new start clears the trigger flag left by the previous measurement.
    scope->startMeasurement();
    EXPECT_FALSE(scope->isTriggered());
}

TEST_F(ScopeMeasurement, ForcedTriggerOnlyWhileABlockMeasurementWaits) {
    open();
    EXPECT_FALSE(scope->forceTrigger());  // idle
    scope->startMeasurement();
    EXPECT_TRUE(scope->forceTrigger());
    EXPECT_EQ(hardware->log().count("forceTrigger()"), 1u);

    hardware->raiseTriggered();
    // Once triggered there is nothing left to force.
    EXPECT_FALSE(scope->forceTrigger());
    ASSERT_TRUE(scope->stop());

    // With a time-out of zero the measurement does not wait for a trigger, so a forced one is
    // refused and the hardware's count stays at 1.
    scope->setTriggerTimeOut(0.0);
    scope->startMeasurement();
    EXPECT_FALSE(scope->forceTrigger());
    EXPECT_EQ(hardware->log().count("forceTrigger()"), 1u);
}

TEST_F(ScopeMeasurement, TriggerDetailsAskTheHardwareOnlyAfterTheTrigger) {
    open();
    // The fake would answer yes to all three questions from the outset, so the false answers
    // before the trigger can only come from the front object.
    script([](auto& s) {
        s.triggeredInputs = {kScopeInput.id};
        s.timeOutTriggered = true;
        s.forceTriggered = true;
    });
    scope->startMeasurement();
    TriggerInput& input = *scope->getInput(0);
    EXPECT_FALSE(scope->isInputTriggered(input));
    EXPECT_FALSE(scope->isTimeOutTriggered());
    EXPECT_FALSE(scope->isForceTriggered());
    EXPECT_EQ(hardware->log().count("isTriggerInputTriggered(1)"), 0u);

    hardware->raiseTriggered();
    EXPECT_TRUE(scope->isInputTriggered(input));
    EXPECT_TRUE(scope->isTimeOutTriggered());
    EXPECT_TRUE(scope->isForceTriggered());
    // One call for the one question asked after the trigger; the earlier question never got
    // through.
    EXPECT_EQ(hardware->log().count("isTriggerInputTriggered(1)"), 1u);
}

TEST_F(ScopeMeasurement, SafeGroundError) {
    open();
    ASSERT_TRUE(channel(1).hasSafeGround());
    channel(1).setSafeGroundEnabled(true);
    ASSERT_TRUE(channel(1).getSafeGroundEnabled());

    scope->startMeasurement();
    channel(1).setSafeGroundEnabled(false);  // refused while running
    EXPECT_TRUE(channel(1).getSafeGroundEnabled());

    // The hardware's error switches the setting off even during a measurement, when the user's own
    // request was refused. The event's value is the channel index.
    hardware->raiseSafeGroundError(1);
    EXPECT_FALSE(channel(1).getSafeGroundEnabled());
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{EVENT_SCP_SAFE_GROUND_ERROR, 1}};
    EXPECT_EQ(raised.all(), expected);
    hardware->raiseSafeGroundError(7);  // no such channel: passed on, nothing cleared
    EXPECT_EQ(raised.count(EVENT_SCP_SAFE_GROUND_ERROR), 2u);
}

// A secondary object still starts and marks itself running, but takes none of the hardware's
// notifications: its flags stay at exactly MSF_RUNNING and no event is raised.
TEST_F(ScopeMeasurement, SecondaryObjectIgnoresTheHardware) {
    open(EventDelivery::synchronous, true);
    scope->startMeasurement();
    hardware->raiseTriggered();
    hardware->raiseDataOverflow();
    hardware->raiseDataReady();
    hardware->raiseSafeGroundError(1);
    EXPECT_EQ(scope->measurementState().load().flags, MSF_RUNNING);
    EXPECT_EQ(dataReadyCount(), 0u);
    EXPECT_TRUE(raised.all().empty());
}

TEST_F(ScopeMeasurement, ConnectionTests) {
    open();
    try {
        scope->startConnectionTestFor({false, false});
        ADD_FAILURE() << "started without channels";
    } catch (const Oscilloscope::ENoActiveChannels&) {
    }
    EXPECT_FALSE(scope->isRunning());

    // Only channel 0 has a connection test.
    scope->startConnectionTestFor({false, true});
    // Channel 1 was asked for but has no connection test, and channel 0 was not asked for, so the
    // hardware gets both disabled. The request went into a temporary block: the user's own enables
    // still read true.
    EXPECT_EQ(hardware->enablesAtStart(), (std::vector<bool>{false, false}));
    EXPECT_TRUE(channel(0).getEnabled());
    EXPECT_TRUE(channel(1).getEnabled());
    EXPECT_FALSE(channel(1).getSnapshotEnabled());

    hardware->raiseDataReady();
    EXPECT_FALSE(scope->isRunning());
    EXPECT_TRUE(scope->isConnectionTestCompleted());
    // A connection test completes with its own event and adds nothing to the data-ready count.
    EXPECT_EQ(dataReadyCount(), 0u);
    EXPECT_EQ(raised.count(EVENT_SCP_CONNECTION_TEST_COMPLETED), 1u);
    EXPECT_EQ(raised.count(EVENT_SCP_DATA_READY), 0u);

    scope->startConnectionTest();
    // Without a list the channels' own enables are used.
    EXPECT_EQ(hardware->enablesAtStart(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(scope->isConnectionTestCompleted());
    EXPECT_THROW(scope->startConnectionTestFor({true, false}), Oscilloscope::EMeasurementRunning);

    // The test started above is still running, yet the missing support is what gets reported: that
    // check comes before the one for a running measurement.
    hardware->info().channels[0]->hasConnectionTest = false;
    EXPECT_THROW(scope->startConnectionTest(), Oscilloscope::ENoConnectionTestSupport);
}

TEST_F(ScopeMeasurement, StartSnapshotsTheChannelsDataValueRange) {
    open();
    channel(0).setRange(2.0, true);
    channel(0).setProbeGain(-2.0);
    channel(0).setProbeOffset(1.0);
    channel(1).setCoupling(4);  // unipolar
    channel(1).setRange(1e4, true);
    scope->startMeasurement();
    // A data value is the input times the gain plus the offset. The range of -2 to 2 with gain -2
    // and offset 1 gives 5 and -3, so the negative gain swaps the ends and the lower one must be
    // reported as the minimum.
    EXPECT_EQ(channel(0).getDataValueMin(), -3.0);
    EXPECT_EQ(channel(0).getDataValueMax(), 5.0);
    // The snapshot's range is kept without the probe's gain and offset.
    EXPECT_EQ(channel(0).getSnapshotRangeMin(), -2.0);
    EXPECT_EQ(channel(1).getSnapshotRangeMin(), 0.0);
    EXPECT_EQ(channel(1).getDataValueMax(), 1e4);

    // The live settings would now give 2 * 3 + 1 = 7 as the maximum.
    channel(0).setProbeGain(3.0);  // a running measurement keeps its snapshot
    EXPECT_EQ(channel(0).getDataValueMax(), 5.0);
}

class ScopeTimeOut : public MeasurementFixture {
  protected:
    // The fake times 1e6 samples: 0.1 s at 10 MHz.
    void openWithTimeOut(double timeOut, EventDelivery delivery = EventDelivery::synchronous) {
        open(delivery);
        scope->setSampleFrequency(10e6);
        ASSERT_EQ(scope->getTriggerTimeOutHardwareMax(), 0.1);
        scope->setTriggerTimeOut(timeOut);
    }
    // The fake's log; waits at most the watchdog's limit.
    void waitForForcedTriggers(std::size_t n) {
        while (hardware->log().count("forceTrigger()") < n) {
            std::this_thread::sleep_for(10ms);
        }
    }
};

TEST_F(ScopeTimeOut, AnUntriggeredBlockMeasurementIsForcedOnceAfterTheTimeOut) {
    openWithTimeOut(0.2);
    withWatchdog("forced trigger", 60s, [&] {
        const auto started = std::chrono::steady_clock::now();
        scope->startMeasurement();
        // 0.2 s is beyond the hardware's 0.1 s, so the hardware is told to wait without limit and
        // the front object does the timing.
        EXPECT_EQ(hardware->timeOutAtStart(), -1.0);
        waitForForcedTriggers(1);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
        // Two further time-outs long, enough to show a force that repeats.
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(hardware->log().count("forceTrigger()"), 1u);
    });
}

TEST_F(ScopeTimeOut, AMeasurementThatCompletesFirstIsNeverForced) {
    openWithTimeOut(0.2);
    scope->startMeasurement();
    hardware->raiseDataReady();
    // Twice the time-out, so a force left armed by the completed measurement would show up.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(hardware->log().count("forceTrigger()"), 0u);
}

// Data ready from inside the hardware's start completes the measurement before its time-out is
// armed; the time-out must not outlive it into the next measurement.
TEST_F(ScopeTimeOut, ATimeOutArmedAfterCompletionForcesNoLaterMeasurement) {
    openWithTimeOut(0.2);
    // The fake raises data ready from within its start, so startMeasurement returns with the
    // measurement already over.
    script([](auto& s) { s.eventsAfterStart = {kHardwareEventDataReady}; });
    scope->startMeasurement();
    EXPECT_FALSE(scope->isRunning());

    script([](auto& s) { s.eventsAfterStart.clear(); });
    // 0.05 s is within the hardware's 0.1 s, so the second measurement arms nothing in software.
    // Any force seen below would stem from the first one's 0.2 s.
    scope->setTriggerTimeOut(0.05);  // timed by the hardware
    scope->startMeasurement();
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(scope->isRunning());
    EXPECT_EQ(hardware->log().count("forceTrigger()"), 0u);
}

}  // namespace
