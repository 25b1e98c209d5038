// Closing a handle while its object's events are delivered, while other threads call on it, and while
// its instrument is unplugged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "instrumentfixture.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace api_test;
using namespace Marlix;
using namespace std::chrono_literals;

namespace {

constexpr auto kCloseRaceLimit = std::chrono::seconds(240);

class HandleCloseRace : public InstrumentTest {
  protected:
    void TearDown() override {
        LstSetMessageDeviceRemoved(0);
        InstrumentTest::TearDown();
    }
};

// Every way of hearing about data ready; a call still running once the close has returned is counted.
struct CloseListener {
    std::atomic<bool> closed{false};
    std::atomic<int> calls{0};
    std::atomic<int> callsAfterClose{0};

    void heard() {
        ++calls;
        std::this_thread::yield();
        if (closed.load())
            ++callsAfterClose;
    }
    static void object(void* data) { static_cast<CloseListener*>(data)->heard(); }
    static void channel(void* data, uint32_t, uint32_t) { static_cast<CloseListener*>(data)->heard(); }
};

void drainSocket(const device_test::CallerSocket& socket) {
    while (socket.next(0)) {
    }
}

TEST_F(HandleCloseRace, CloseVersusDelivery) {
    Instrument* instrument = plug(27001, Fakes::EventDelivery::ownThread);
    const ObjectRef<Fakes::FakeOscilloscope> hardware(instrument->oscilloscope());
    withWatchdog("close versus delivery", kCloseRaceLimit, [&] {
        for (int round = 0; round < stressRounds(100); ++round) {
            const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
            ASSERT_NE(handle, 0u) << round;
            ObjectRef<Oscilloscope> scope;
            {
                ObjectRef<AbstractRefCountObject> object;
                ASSERT_TRUE(HandleTable::instance().lookup(handle, object));
                scope = ObjectRef<Oscilloscope>(dynamic_cast<Oscilloscope*>(object.get()));
            }
            CloseListener listener;
            device_test::CallerEventFd listEvent;
            device_test::CallerEventFd channelEvent;
            device_test::CallerSocket listWindow;
            device_test::CallerSocket channelWindow;
            ScpSetCallbackDataReady(handle, &CloseListener::object, &listener);
            ScpSetEventDataReady(handle, listEvent.event());
            ScpSetMessageDataReady(handle, listWindow.window(), 1, 2);
            ObjSetEventCallback(handle, &CloseListener::channel, &listener);
            ObjSetEventEvent(handle, channelEvent.event());
            ObjSetEventWindowHandle(handle, channelWindow.window());

            // The object outlives its handle here, so its measurements go on after the close.
            std::atomic<bool> stop{false};
            std::atomic<int> measured{0};
            std::thread measuring([&] {
                while (!stop.load()) {
                    scope->startMeasurement();
                    hardware->raiseDataReady();
                    hardware->waitForEvents();
                    ++measured;
                }
            });
            while (listener.calls.load() < 2 * (round % 3))
                std::this_thread::yield();
            ObjClose(handle);
            listener.closed = true;
            ASSERT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
            listEvent.take();
            channelEvent.take();
            drainSocket(listWindow);
            drainSocket(channelWindow);
            const int measuredAtClose = measured.load();
            while (measured.load() < measuredAtClose + 3)
                std::this_thread::yield();
            stop = true;
            measuring.join();

            EXPECT_EQ(listener.callsAfterClose.load(), 0) << round;
            EXPECT_EQ(listEvent.take(), 0u) << round;
            EXPECT_EQ(channelEvent.take(), 0u) << round;
            EXPECT_FALSE(listWindow.next(0)) << round;
            EXPECT_FALSE(channelWindow.next(0)) << round;
            scope = nullptr;
        }
    });
}

// The event thread still holds the oscilloscope after its data ready has been seen (here it waits for
// the time-out's forced trigger), so its destruction, which gives the type back, is the event thread's.
// The close of the last handle waits for it: the caller can open the oscilloscope again at once.
TEST_F(HandleCloseRace, AClosedOscilloscopeOpensAgainWhileItsDataReadyIsStillDelivered) {
    Instrument* instrument = plug(27001, Fakes::EventDelivery::ownThread);
    Fakes::FakeOscilloscope& hardware = *instrument->oscilloscope();
    std::latch forcing(1);
    std::latch released(1);
    Fakes::FakeOscilloscopeScript script = hardware.script();
    script.duringForceTrigger = [&] {
        forcing.count_down();
        released.wait();
    };
    hardware.setScript(script);
    withWatchdog("close while the data ready is delivered", kCloseRaceLimit, [&] {
        const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
        ASSERT_NE(handle, 0u);
        ScpSetTriggerTimeOut(handle, 0.05);  // in software at 100 MHz
        ASSERT_TRUE(ScpStart(handle));
        forcing.wait();
        hardware.raiseDataReady();
        while (ScpIsDataReady(handle) == 0)
            std::this_thread::yield();

        std::atomic<bool> closed{false};
        uint32_t reopened = 0;
        std::thread closing([&] {
            ObjClose(handle);
            closed = true;
            reopened = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
        });
        const auto giveUp = std::chrono::steady_clock::now() + 200ms;
        while (!closed.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(closed.load()) << "the close returned while the event thread held the oscilloscope";
        released.count_down();
        closing.join();
        script.duringForceTrigger = nullptr;  // the latches go with this scope
        hardware.setScript(script);
        EXPECT_NE(reopened, 0u);
        kept(reopened);
        ASSERT_TRUE(hardware.waitForEvents());
    });
}

TEST_F(HandleCloseRace, CallsVersusCloseAndReopen) {
    plug(27001);
    const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
    ASSERT_NE(handle, 0u);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> succeeded{0};
    withWatchdog("calls versus close and reopen", kCloseRaceLimit, [&] {
        std::vector<std::thread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&] {
                while (!stop.load()) {
                    const uint32_t serialNumber = DevGetSerialNumber(handle);
                    const int32_t status = LibGetLastStatus();
                    if (status == MARLIX_STATUS_SUCCESS && serialNumber == 27001)
                        ++succeeded;
                    else if (status != MARLIX_STATUS_INVALID_HANDLE || serialNumber != 0)
                        ++unexpected;
                }
            });
        }
        // The rounds race the callers only once they run: on a busy machine they may start after
        // the rounds are over.
        while (succeeded.load() == 0)
            std::this_thread::yield();
        uint32_t open = handle;
        for (int round = 0; round < stressRounds(300); ++round) {
            ObjClose(open);
            ASSERT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << round;
            // A caller's reference may keep the object, and with it the oscilloscope open, a moment.
            do {
                open = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
            } while (open == 0);
        }
        kept(open);
        stop = true;
        for (auto& caller : callers)
            caller.join();
    });
    EXPECT_EQ(unexpected.load(), 0);
}

// The instrument's objects report their removal before the list reports the instrument gone, also
// when the oscilloscope's close, which gives its type back to the item, runs into the unplug.
TEST_F(HandleCloseRace, UnplugVersusClose) {
    withWatchdog("unplug versus close", kCloseRaceLimit, [&] {
        for (int round = 0; round < stressRounds(100); ++round) {
            const uint32_t serialNumber = 30000 + static_cast<uint32_t>(round);
            plug(serialNumber);
            const uint32_t scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
            const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
            ASSERT_NE(scope, 0u);
            ASSERT_NE(generator, 0u);
            device_test::CallerSocket socket;
            LstSetMessageDeviceRemoved(socket.window());
            DevSetMessageRemoved(generator, socket.window(), 11, 22);

            std::thread closing([&] { ObjClose(scope); });
            unplug(serialNumber);
            closing.join();

            bool objectRemoved = false;
            for (;;) {
                const std::optional<PostedMessageRecord> record = socket.next();
                ASSERT_TRUE(record) << round;
                if (record->message == WM_DEV_REMOVED) {
                    EXPECT_EQ(record->wParam, 11u);
                    EXPECT_EQ(record->lParam, 22u);
                    objectRemoved = true;
                    continue;
                }
                ASSERT_EQ(record->message, WM_DEVICE_REMOVED) << round;
                if (record->lParam == serialNumber)
                    break;
            }
            EXPECT_TRUE(objectRemoved) << round << ": the instrument was reported gone first";
            EXPECT_EQ(DevGetSerialNumber(generator), 0u) << round;
            EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE) << round;
            LstSetMessageDeviceRemoved(0);
            ObjClose(generator);
        }
    });
}

}  // namespace
