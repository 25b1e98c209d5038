// The measurement event gate on its own: which events of a measurement pass, and how a stop meets a
// measurement that starts its next pass from inside a passage.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/measurementeventgate.h"
#include "watchdog.h"

namespace Marlix::Testing::measurementeventgate {
namespace {

using Gate = MeasurementEventGate;
using Event = Gate::Event;

// Enters with the event and reports whether it passed, and for a data ready whether it was taken.
bool passes(Gate& gate, Event event) {
    // The passage is a local, so it has ended by the time the caller sees the result, and
    // successive calls on one gate never nest.
    const Gate::Passage passage = gate.enter(event, [] { return true; });
    return passage && (event != Event::DataReady || passage.takeDataReady());
}

bool openGate(Gate& gate, Gate::Announces announces) {
    return gate.openWith([] { return true; }, announces);
}

// Each case feeds its events in order to one gate, so a result depends on what passed before. In
// the first case the data ready is refused, the trigger passes, the next data ready is taken and
// ends the measurement, and the last finds nothing left: false, true, true, false.
TEST(MeasurementEventGate, LetsThroughWhatTheSetUpAnnounced) {
    struct Case {
        const char* name;
        Gate::Announces announces;
        std::vector<Event> events;
        std::vector<bool> passed;
    };
    const std::vector<Case> cases{
        {"a data ready before the announced trigger is another measurement's", Gate::Announces::TriggerFirst,
         {Event::DataReady, Event::Trigger, Event::DataReady, Event::DataReady},
         {false, true, true, false}},
        {"a trigger after the data ready belongs to no measurement", Gate::Announces::TriggerFirst,
         {Event::Trigger, Event::DataReady, Event::Trigger},
         {true, true, false}},
        {"without an announced trigger the first data ready ends it", Gate::Announces::Events,
         {Event::DataReady, Event::Status, Event::DataReady},
         {true, false, false}},
        {"a stream's events go round the gate", Gate::Announces::Nothing,
         {Event::Trigger, Event::DataReady, Event::Status},
         {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        ASSERT_TRUE(openGate(gate, c.announces));
        std::vector<bool> passed;
        for (const Event event : c.events)
            passed.push_back(passes(gate, event));
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(MeasurementEventGate, ARefusedOrFailingSetUpLeavesItClosed) {
    Gate gate;
    ASSERT_TRUE(openGate(gate, Gate::Announces::Events));
    // The gate is open at this point, so a refused set-up has to close it rather than just leave
    // it as it was.
    EXPECT_FALSE(gate.openWith([] { return false; }, Gate::Announces::Events));
    EXPECT_FALSE(passes(gate, Event::Status));
    // Opened again so that the throwing set-up also meets an open gate; the exception must reach
    // the caller and still leave the gate closed.
    ASSERT_TRUE(openGate(gate, Gate::Announces::Events));
    EXPECT_THROW(gate.openWith([]() -> bool { throw std::runtime_error("pipe"); }), std::runtime_error);
    EXPECT_FALSE(passes(gate, Event::DataReady));
    const Gate::Passage refused = gate.enter(Event::Status, [] { return false; });
    EXPECT_FALSE(refused);
}

// A measurement that starts its next pass at its own data ready, while a stop comes: the pass must
// not go out after the stop command, and the gate stays shut for the stopped measurement.
TEST(MeasurementEventGate, APassStartedInsideAPassageAfterAStopSendsNothing) {
    // The promise waits below have no limit of their own, so a deadlock ends only through the
    // watchdog.
    withWatchdog("a pass after a stop", std::chrono::seconds(60), [] {
        Gate gate;
        ASSERT_TRUE(openGate(gate, Gate::Announces::TriggerFirst));
        // With TriggerFirst the data ready on the event thread would be refused unless a trigger
        // had passed.
        ASSERT_TRUE(passes(gate, Event::Trigger));
        std::promise<void> inside;
        std::promise<void> stopped;
        // Empty until the event thread has tried its next pass, which tells a refused start from
        // one that never ran.
        std::optional<bool> nextPass;
        int sent = 0;
        auto eventThread = std::async(std::launch::async, [&] {
            const Gate::Passage passage = gate.enter(Event::DataReady, [] { return true; });
            ASSERT_TRUE(passage);
            ASSERT_TRUE(passage.takeDataReady());
            // Signalled only after the data ready is taken and while the passage is still held, so
            // the stop lands inside the passage.
            inside.set_value();
            stopped.get_future().wait();
            // The set-up would count itself and report success, so a gate that ran it would show
            // both sent at 1 and a true result.
            nextPass = gate.openWith([&] { return ++sent != 0; }, Gate::Announces::TriggerFirst);
        });
        inside.get_future().wait();
        EXPECT_TRUE(gate.stopWith([](bool open) {
            EXPECT_FALSE(open) << "its data ready was taken";
            return true;
        }));
        // This has to come before close(), which waits for the passage while the passage waits for
        // this promise; the other order would deadlock.
        stopped.set_value();
        // Returns once the passage has ended.
        gate.close();
        // Joins the event thread before nextPass and sent are read, since neither is atomic.
        eventThread.get();
        EXPECT_EQ(nextPass, std::optional<bool>(false));
        EXPECT_EQ(sent, 0);
        EXPECT_FALSE(passes(gate, Event::Trigger));
        // The caller's own start after the stop opens it again.
        EXPECT_TRUE(openGate(gate, Gate::Announces::Events));
        EXPECT_TRUE(passes(gate, Event::DataReady));
    });
}

// Everything runs on one thread with the passage still held, so close() must not wait for the
// caller's own passage. Unlike the pass started after another thread's stop, this start succeeds,
// because the thread inside the passage made the stop itself.
TEST(MeasurementEventGate, AListenerThatStopsAndStartsInsideItsPassageStartsAgain) {
    Gate gate;
    ASSERT_TRUE(openGate(gate, Gate::Announces::Events));
    const Gate::Passage passage = gate.enter(Event::DataReady, [] { return true; });
    ASSERT_TRUE(passage && passage.takeDataReady());
    EXPECT_TRUE(gate.stopWith([](bool) { return true; }));
    gate.close();
    EXPECT_TRUE(openGate(gate, Gate::Announces::Events));
}

// A stop that finds the gate open can leave the measurement's last events to arrive, and
// awaitDataReady() then blocks until the data ready has gone through.
TEST(MeasurementEventGate, AStopOfACompleteMeasurementReturnsOnceItsDataReadyPassed) {
    withWatchdog("a stop awaiting the data ready", std::chrono::seconds(60), [] {
        Gate gate;
        ASSERT_TRUE(openGate(gate, Gate::Announces::TriggerFirst));
        bool heard = false;
        std::promise<void> awaiting;
        auto eventThread = std::async(std::launch::async, [&] {
            awaiting.get_future().wait();
            ASSERT_TRUE(passes(gate, Event::Trigger));
            const Gate::Passage passage = gate.enter(Event::DataReady, [] { return true; });
            ASSERT_TRUE(passage && passage.takeDataReady());
            // Set while the passage is still held, so the waiting thread may read this plain bool
            // only if the wait lasts until the passage ends.
            heard = true;
        });
        EXPECT_TRUE(gate.stopWith([&](bool open) {
            EXPECT_TRUE(open);
            // Releasing the events from within the stop's callback ensures that the stop has seen
            // the gate open before the trigger and data ready come.
            awaiting.set_value();
            return true;
        }));
        gate.awaitDataReady();
        EXPECT_TRUE(heard);
        eventThread.get();
        EXPECT_FALSE(passes(gate, Event::Trigger));
    });
}

}  // namespace
}  // namespace Marlix::Testing::measurementeventgate
