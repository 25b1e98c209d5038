// A generator's burst-completed and controllable-changed notifications through its registrations,
// also while other threads call on the handle and close it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>

#include "instrumentfixture.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace api_test;
using namespace Marlix;

namespace {

// Registers events, socket messages and callbacks on a generator's handle and checks what reaches
// them when the fake raises its notifications. One test raises them singly and compares the
// contents. The race test lets one thread raise events and another call on the handle while its
// rounds open, register and close; the threads share the current handle, a stop flag and counters,
// all atomic. The rule it guards is that nothing reaches a registration once ObjClose has
// returned.
constexpr uint32_t kGenSerial = 38004;
constexpr auto kRaceLimit = std::chrono::seconds(240);

// An empty result, when no message came, counts as a mismatch and is never dereferenced.
bool sameRecord(const std::optional<PostedMessageRecord>& got, uint32_t message, uint32_t wParam,
                uint32_t lParam) {
    return got && got->message == message && got->wParam == wParam && got->lParam == lParam;
}

// Counts what it hears; anything heard once the close has returned is counted apart.
struct Listener {
    // Set by the test right after ObjClose returns; heard reads it from the thread that delivers
    // the event.
    std::atomic<bool> closed{false};
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterClose{0};

    // Static, so it can be registered as a plain function; data must be the Listener given at
    // registration.
    static void heard(void* data) {
        auto* self = static_cast<Listener*>(data);
        ++self->calls;
        // Gives a close the chance to return while this call is still running. The flag is read
        // after it, so such a call is counted too.
        std::this_thread::yield();
        if (self->closed.load())
            ++self->callsAfterClose;
    }
};

class GenNotifications : public InstrumentTest {};

TEST_F(GenNotifications, ReachEveryRegistration) {
    Fakes::FakeGenerator* fake = plug(kGenSerial)->generator();
    const uint32_t gen = kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kGenSerial));
    ASSERT_NE(gen, 0u);
    device_test::CallerEventFd burstEvent;
    device_test::CallerSocket burstWindow;
    device_test::CallerSocket controllableWindow;
    Listener controllableCallback;
    GenSetEventBurstCompleted(gen, burstEvent.event());
    // The numbers differ between the two registrations, so a mix-up would show in the record.
    GenSetMessageBurstCompleted(gen, burstWindow.window(), 3, 4);
    GenSetMessageControllableChanged(gen, controllableWindow.window(), 5, 6);
    GenSetCallbackControllableChanged(gen, &Listener::heard, &controllableCallback);

    fake->raiseBurstCompleted();
    EXPECT_EQ(burstEvent.take(), 1u);
    EXPECT_TRUE(sameRecord(burstWindow.next(), WM_GEN_BURST_COMPLETED, 3, 4));
    EXPECT_FALSE(controllableWindow.next(0));

    fake->changeControllable(false);
    EXPECT_TRUE(sameRecord(controllableWindow.next(), WM_GEN_CONTROLLABLE_CHANGED, 5, 6));
    EXPECT_EQ(controllableCallback.calls.load(), 1);
    EXPECT_FALSE(GenIsControllable(gen));
    // The earlier take emptied the event, so 0 shows that the change of control did not signal it.
    EXPECT_EQ(burstEvent.take(), 0u);
}

void drain(const device_test::CallerSocket& socket) {
    while (socket.next(0)) {
    }
}

class GenRace : public InstrumentTest {};

TEST_F(GenRace, EventsVersusCallsAndClose) {
    Instrument* instrument = plug(kGenSerial, Fakes::EventDelivery::ownThread);
    // Holds a counted reference to the fake, which the events thread uses across all the rounds.
    const ObjectRef<Fakes::FakeGenerator> hardware(instrument->generator());

    // What the calls may report while control comes and goes and the handle is closed under them;
    // INVALID_HANDLE also covers the 0 before the first round.
    const std::set<int32_t> allowed = {MARLIX_STATUS_SUCCESS,        MARLIX_STATUS_VALUE_CLIPPED,
                                       MARLIX_STATUS_VALUE_MODIFIED, MARLIX_STATUS_NOT_CONTROLLABLE,
                                       MARLIX_STATUS_NOT_SUPPORTED,  MARLIX_STATUS_INVALID_HANDLE};
    // Keeps the old handle between a close and the next round, so the caller thread also calls on
    // closed handles.
    std::atomic<uint32_t> current{0};
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    // Counts completed passes of the events thread, which lets a round tell that events were
    // raised after its close.
    std::atomic<int> delivered{0};

    withWatchdog("generator events versus calls and close", kRaceLimit, [&] {
        std::thread events([&] {
            bool controllable = true;
            while (!stop.load()) {
                hardware->raiseBurstCompleted();
                // Flips on each pass, so that there is a real change to report.
                controllable = !controllable;
                hardware->changeControllable(controllable);
                hardware->waitForEvents();
                ++delivered;
            }
            // The loop may end with control taken away, so it is given back before the thread
            // finishes.
            hardware->changeControllable(true);
            hardware->waitForEvents();
        });
        std::thread caller([&] {
            double amplitude = 1.0;
            while (!stop.load()) {
                const uint32_t handle = current.load();
                GenIsRunning(handle);
                const int32_t running = LibGetLastStatus();
                GenGetStatus(handle);
                const int32_t status = LibGetLastStatus();
                GenSetAmplitude(handle, amplitude);
                const int32_t set = LibGetLastStatus();
                // Alternates the request, because asking for the value already in force succeeds
                // even without control.
                amplitude = amplitude == 1.0 ? 2.0 : 1.0;
                for (const int32_t got : {running, status, set}) {
                    if (allowed.count(got) == 0)
                        ++unexpected;
                }
            }
        });

        for (int round = 0; round < stressRounds(100); ++round) {
            uint32_t handle = 0;
            // A reference of the caller's may keep the generator open a moment after a close.
            while (handle == 0)
                handle = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kGenSerial);
            // The listener and the receivers belong to one round and outlive its close, so late
            // arrivals can still be seen.
            Listener listener;
            device_test::CallerEventFd burstEvent;
            device_test::CallerEventFd controllableEvent;
            device_test::CallerSocket burstWindow;
            device_test::CallerSocket controllableWindow;
            GenSetCallbackBurstCompleted(handle, &Listener::heard, &listener);
            GenSetCallbackControllableChanged(handle, &Listener::heard, &listener);
            GenSetEventBurstCompleted(handle, burstEvent.event());
            GenSetEventControllableChanged(handle, controllableEvent.event());
            GenSetMessageBurstCompleted(handle, burstWindow.window(), 1, 2);
            GenSetMessageControllableChanged(handle, controllableWindow.window(), 3, 4);
            // Published after the registrations, so the caller thread does not use the new handle
            // before they are in place.
            current = handle;

            // Varies the moment of the close: rounds 0, 1 and 2 wait for 0, 2 and 4 calls, then
            // the pattern repeats.
            while (listener.calls.load() < 2 * (round % 3))
                std::this_thread::yield();
            ObjClose(handle);
            listener.closed = true;
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << round;
            // Whatever came before the close returned is legitimate, so it is cleared and later
            // checks see new arrivals alone.
            burstEvent.take();
            controllableEvent.take();
            drain(burstWindow);
            drain(controllableWindow);
            const int deliveredAtClose = delivered.load();
            // One pass may already be under way when the count is read, so waiting for three
            // leaves at least two that began after the clearing.
            while (delivered.load() < deliveredAtClose + 3)
                std::this_thread::yield();

            EXPECT_EQ(listener.callsAfterClose.load(), 0) << round;
            EXPECT_EQ(burstEvent.take(), 0u) << round;
            EXPECT_EQ(controllableEvent.take(), 0u) << round;
            EXPECT_FALSE(burstWindow.next(0)) << round;
            EXPECT_FALSE(controllableWindow.next(0)) << round;
        }
        // Both loops run until this is set, so it must come before the joins.
        stop = true;
        caller.join();
        events.join();
    });
    EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
