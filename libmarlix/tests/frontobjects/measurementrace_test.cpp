/*
 * Runs the oscilloscope's notifications, stops, time-outs and last releases against each other on
 * several threads. Every round starts a measurement, lets the contenders overlap, waits for them
 * or for the fake's event thread, and then checks that one consistent outcome remains. The later
 * tests swap in fakes that count forced triggers or complete a measurement from inside one.
 * Watchdogs bound the waits, since a lost notification or reference would otherwise hang a loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frontobjects/measurementfixture.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace scope_test;
using namespace std::chrono_literals;

namespace {

class ScopeStateRace : public MeasurementFixture {};

TEST_F(ScopeStateRace, DataReadyVersusStop) {
    open(EventDelivery::ownThread);
    // Short enough for the hardware to time, so no software time-out joins the race.
    scope->setTriggerTimeOut(0.005);
    withWatchdog("data ready versus stop", 120s, [&] {
        for (int round = 0; round < stressRounds(200); ++round) {
            raised.clear();
            scope->startMeasurement();
            hardware->raiseDataReady();
            std::thread a([&] { scope->stop(); });
            std::thread b([&] { scope->stop(); });
            a.join();
            b.join();
            // Both stops may return while data ready is still queued. Draining the queue settles
            // this round and keeps the event out of the next one.
            ASSERT_TRUE(hardware->waitForEvents());
            const std::size_t events = raised.count(EVENT_SCP_DATA_READY);
            ASSERT_FALSE(scope->isRunning()) << round;
            ASSERT_LE(events, 1u) << round;
            // Either data ready wins, giving one event and a count of 1, or a stop wins, giving
            // neither. A mismatch would mean that both claimed the measurement or that an event
            // was raised without its count.
            ASSERT_EQ(dataReadyCount(), events) << round;
        }
    });
}

TEST_F(ScopeStateRace, DuplicateNotifications) {
    open(EventDelivery::ownThread);
    scope->setTriggerTimeOut(0.005);
    withWatchdog("duplicate notifications", 120s, [&] {
        for (int round = 0; round < stressRounds(200); ++round) {
            raised.clear();
            scope->startMeasurement();
            // The notify calls run on the calling thread instead of queueing for the event thread,
            // so the two threads can truly overlap inside the front object. It also means the
            // events have been raised once both threads are joined.
            const auto notify = [&] {
                hardware->notifyDataOverflow();
                hardware->notifyTriggered();
            };
            std::thread a(notify);
            std::thread b(notify);
            a.join();
            b.join();
            ASSERT_EQ(raised.count(EVENT_SCP_DATA_OVERFLOW), 1u) << round;
            ASSERT_EQ(raised.count(EVENT_SCP_TRIGGERED), 1u) << round;
            ASSERT_TRUE(scope->stop());
        }
    });
}

// Counts forced triggers per measurement: the hardware's start count at the time of the force.
class CountingForces : public StartRecordingScope {
  public:
    using StartRecordingScope::StartRecordingScope;
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override {
        starts.fetch_add(1);
        return StartRecordingScope::start(settings, prepareOnly);
    }
    bool forceTrigger() override {
        // Stored before the force is counted, so a reader that sees a nonzero count also finds the
        // start it belongs to.
        forcedDuring.store(starts.load());
        forces.fetch_add(1);
        return StartRecordingScope::forceTrigger();
    }
    std::atomic<int> starts{0};
    std::atomic<int> forces{0};
    std::atomic<int> forcedDuring{0};
};

class ScopeTimeOutRace : public MeasurementFixture {};

// The time-out fires while data ready completes the measurement it was armed for and the next one,
// which arms none, starts: only the armed measurement may ever be forced.
TEST_F(ScopeTimeOutRace, StaleCallback) {
    open<CountingForces>(EventDelivery::ownThread);
    // Valid because open was given CountingForces as the hardware type; the fixture keeps it as
    // the base type.
    auto* counting = static_cast<CountingForces*>(hardware.get());
    scope->setSampleFrequency(10e6);  // the fake times at most 0.1 s
    withWatchdog("stale time-out", 120s, [&] {
        for (int round = 0; round < stressRounds(30); ++round) {
            // Just above the hardware's 0.1 s, so this measurement is timed in software.
            scope->setTriggerTimeOut(0.11);
            scope->startMeasurement();
            const int armed = counting->starts.load();
            // Sleeps 109.5 to 110.4 ms in steps of 0.1 ms over ten rounds, straddling the 110 ms
            // time-out so that data ready lands on either side of it.
            std::this_thread::sleep_for(std::chrono::microseconds(109'500 + 100 * (round % 10)));
            hardware->raiseDataReady();
            scope->setTriggerTimeOut(0.05);
            while (scope->isRunning()) {  // data ready may still be on its way
                std::this_thread::sleep_for(1ms);
            }
            scope->startMeasurement();
            // Gives a late time-out the chance to hit the second measurement before it is stopped.
            std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(scope->stop());
            ASSERT_TRUE(hardware->waitForEvents());
            // No force at all is a valid outcome: data ready came first.
            if (counting->forces.load() != 0) {
                ASSERT_EQ(counting->forcedDuring.load(), armed) << round;
            }
            counting->forces = 0;
        }
    });
}

class ScopeLifetime : public MeasurementFixture {};

// Completes a forced measurement from inside the forced trigger, as an instrument may.
class ForcedDataReady : public StartRecordingScope {
  public:
    using StartRecordingScope::StartRecordingScope;
    bool forceTrigger() override {
        StartRecordingScope::forceTrigger();
        // Called directly, so the measurement completes on whichever thread forced the trigger.
        notifyDataReady();
        return true;
    }
};

void dropLastReference(void* data, std::uint32_t eventId, std::uint32_t) {
    if (eventId == EVENT_SCP_DATA_READY) {
        // The reference swapped out is a temporary that ends with this statement, so the release
        // happens inside the callback.
        static_cast<ObjectRef<Oscilloscope>*>(data)->exchange(nullptr);
    }
}

// The forced trigger's data ready arrives on the time-out's thread, and its callback drops the last
// reference there.
TEST_F(ScopeLifetime, LastReleaseDuringDelivery) {
    withWatchdog("last release on the time-out's thread", 60s, [&] {
        open<ForcedDataReady>();
        scope->setTriggerTimeOut(0.05);  // in software at 100 MHz
        // Takes over the fixture's reference, so that clearing held from the callback can be the
        // final release.
        ObjectRef<Oscilloscope> held = scope.exchange(nullptr);
        held->setEventCallback(&dropLastReference, &held);
        // A weak reference shows when the object is gone without keeping it alive.
        WeakObjectRef<Oscilloscope> watch(held.get());
        held->startMeasurement();
        while (!watch.expired()) {
            std::this_thread::sleep_for(5ms);
        }
        // The fake can still be asked because the fixture holds its own reference to the hardware.
        EXPECT_EQ(hardware->log().count("forceTrigger()"), 1u);
    });

    withWatchdog("last release while the event thread delivers", 60s, [&] {
        for (int round = 0; round < stressRounds(100); ++round) {
            open(EventDelivery::ownThread);
            scope->setTriggerTimeOut(0.005);
            scope->startMeasurement();
            hardware->raiseTriggered();
            hardware->raiseDataReady();
            // Detached before the release, since the event thread may keep the object alive and go
            // on delivering for a moment.
            scope->setEventCallback(nullptr, nullptr);
            scope = nullptr;
            ASSERT_TRUE(hardware->waitForEvents());
        }
    });
}

}  // namespace
