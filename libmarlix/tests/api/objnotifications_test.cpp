// Per-object notifications and the object's own channel delivered end to end: callbacks, eventfds
// and datagram sockets, read as a caller reads them.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "instrumentfixture.h"

using namespace api_test;
using namespace Marlix;

namespace {

// Serial number of the instrument that SetUp plugs; the tests open by it and expect it back as
// lParam in the list-wide messages.
constexpr uint32_t kObjNotifySerial = 27001;

// An empty optional means that no datagram came, and it counts as a mismatch: the test on got has
// to stay first, since the comparisons after it dereference the record.
bool sameObjectRecord(const std::optional<PostedMessageRecord>& got, uint32_t message, uint32_t wParam, uint32_t lParam) {
    return got && got->message == message && got->wParam == wParam && got->lParam == lParam;
}

// Per-object callbacks: how often, and what the handle answered from inside.
struct ObjectCallbackRecord {
    // Atomic, so that the test's thread can read the count even when a callback runs on another
    // thread.
    std::atomic<int> calls{0};
    // Not atomic: it is filled in before the callback is registered and must not change after
    // that.
    uint32_t handle = 0;
    // Holds the sentinel until the callback has asked, so a callback that never ran is not
    // mistaken for one that saw success.
    std::atomic<int32_t> statusInside{kStatusSentinel};

    static void count(void* data) { ++static_cast<ObjectCallbackRecord*>(data)->calls; }
    // Calls back into the interface on the same handle from inside the notification. The status is
    // stored before calls is raised, so whoever sees the new count also sees the status that
    // belongs to it.
    static void askSerialNumber(void* data) {
        auto* self = static_cast<ObjectCallbackRecord*>(data);
        DevGetSerialNumber(self->handle);
        self->statusInside = LibGetLastStatus();
        ++self->calls;
    }
};

// Keeps the events in the order of their arrival. The mutex covers the vector because a push_back
// may move its storage while the test reads it.
struct ChannelCallbackRecord {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> events;

    static void record(void* data, uint32_t eventId, uint32_t value) {
        auto* self = static_cast<ChannelCallbackRecord*>(data);
        std::lock_guard lock(self->mutex);
        self->events.emplace_back(eventId, value);
    }
};

// Plugs one instrument per test. The two list-wide message registrations belong to no handle, so
// closing handles would not end them and TearDown has to.
class ObjectNotifications : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        instrument = plug(kObjNotifySerial);
    }
    void TearDown() override {
        // Cleared before the base class tears down: the test's sockets are locals and are already
        // gone by now, so a later removal or close must not post to their windows.
        LstSetMessageDeviceRemoved(0);
        LstSetMessageDeviceCanOpenChanged(0);
        InstrumentTest::TearDown();
    }
    // Goes past the C interface to the object behind a handle, so that a test can start a
    // measurement on it directly. The dynamic_cast yields null for a handle of another kind of
    // object, and the caller does not check for that.
    static ObjectRef<Oscilloscope> oscilloscopeOf(uint32_t handle) {
        ObjectRef<AbstractRefCountObject> object;
        HandleTable::instance().lookup(handle, object);
        return ObjectRef<Oscilloscope>(dynamic_cast<Oscilloscope*>(object.get()));
    }

    Instrument* instrument = nullptr;
};

TEST_F(ObjectNotifications, OpeningAndClosingChangeWhatCanBeOpened) {
    device_test::CallerSocket socket;
    // Registered before the open, because the open itself has to produce the first message.
    LstSetMessageDeviceCanOpenChanged(socket.window());
    const uint32_t scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial);
    ASSERT_NE(scope, 0u);
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_DEVICE_CAN_OPEN_CHANGED, MARLIX_DEVICETYPE_OSCILLOSCOPE, kObjNotifySerial));
    // The handle was not passed to kept, since this close is part of what is tested.
    ObjClose(scope);
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_DEVICE_CAN_OPEN_CHANGED, MARLIX_DEVICETYPE_OSCILLOSCOPE, kObjNotifySerial));
}

// The object's removal reaches its handle's registrations while the handle still finds it; the
// list reports the instrument gone only afterwards.
TEST_F(ObjectNotifications, AnUnplugReportsTheObjectBeforeTheInstrument) {
    const uint32_t generator = kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial));
    ASSERT_NE(generator, 0u);
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    ObjectCallbackRecord callback;
    callback.handle = generator;
    // The list-wide and the per-object message go to the same socket, so the order in which its
    // datagrams are read is the order in which they were sent.
    LstSetMessageDeviceRemoved(socket.window());
    // 11 and 22 are the caller's own values; they return unchanged as wParam and lParam and so
    // identify this registration.
    DevSetMessageRemoved(generator, socket.window(), 11, 22);
    DevSetEventRemoved(generator, event.event());
    DevSetCallbackRemoved(generator, &ObjectCallbackRecord::askSerialNumber, &callback);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    unplug(kObjNotifySerial);
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_DEV_REMOVED, 11, 22));
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_DEVICE_REMOVED, Instrument::kTypes, kObjNotifySerial));
    EXPECT_EQ(event.take(), 1u);
    EXPECT_EQ(callback.calls, 1);
    // Success here means that the handle still found its object during the callback. The same call
    // after the unplug returns 0 with MARLIX_STATUS_OBJECT_GONE, although the handle has not been
    // closed.
    EXPECT_EQ(callback.statusInside, MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(DevGetSerialNumber(generator), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
}

TEST_F(ObjectNotifications, ACompletedMeasurementReportsDataReady) {
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial));
    ASSERT_NE(scope, 0u);
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    ObjectCallbackRecord callback;
    ScpSetMessageDataReady(scope, socket.window(), 5, 6);
    ScpSetEventDataReady(scope, event.event());
    ScpSetCallbackDataReady(scope, &ObjectCallbackRecord::count, &callback);
    // Shares the eventfd with data ready on purpose: a trigger notification would add to the same
    // counter, and take would then give 2 instead of 1.
    ScpSetEventTriggered(scope, event.event());

    // A copy of the script; the change only counts once setScript hands it back.
    auto script = instrument->oscilloscope()->script();
    script.eventsAfterStart = {kHardwareEventDataReady};
    instrument->oscilloscope()->setScript(script);
    oscilloscopeOf(scope)->startMeasurement();
    ASSERT_TRUE(event.becomesReadable());
    EXPECT_EQ(event.take(), 1u) << "data ready only: nothing triggered";
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_SCP_DATA_READY, 5, 6));
    EXPECT_EQ(callback.calls, 1);
}

TEST_F(ObjectNotifications, TheObjectsChannelReachesEachOfItsWays) {
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial));
    ASSERT_NE(scope, 0u);
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    ChannelCallbackRecord callback;
    ObjSetEventWindowHandle(scope, socket.window());
    ObjSetEventEvent(scope, event.event());
    ObjSetEventCallback(scope, &ChannelCallbackRecord::record, &callback);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // The two events carry different values, 1 and then 0, so each way of delivery also shows
    // whether it keeps their order.
    instrument->oscilloscope()->raiseSafeGroundError(1);
    instrument->oscilloscope()->raiseSafeGroundError(0);
    ASSERT_TRUE(event.becomesReadable());
    // An eventfd adds up what is written to it: two events of 1 each read as 2 in one take, and
    // the counter is then back at 0.
    EXPECT_EQ(event.take(), 2u);
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_OBJ_EVENT, EVENT_SCP_SAFE_GROUND_ERROR, 1));
    EXPECT_TRUE(sameObjectRecord(socket.next(), WM_OBJ_EVENT, EVENT_SCP_SAFE_GROUND_ERROR, 0));
    uint32_t id = 0;
    // Starts at a value that neither event carries, so an output left unwritten would be noticed.
    uint32_t value = 9;
    // The queue behind ObjGetEvent holds both events although the other three ways have delivered
    // them too. It hands them out oldest first and answers 0 once it is empty.
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 1);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 1);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 0);
    {
        // The lock ends with this block. The record callback takes the same mutex, so holding it
        // across the next raise would block the delivery.
        std::lock_guard lock(callback.mutex);
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {{EVENT_SCP_SAFE_GROUND_ERROR, 1},
                                                                     {EVENT_SCP_SAFE_GROUND_ERROR, 0}};
        EXPECT_EQ(callback.events, expected);
    }

    // Switched off, each way gets nothing more.
    ObjSetEventWindowHandle(scope, 0);
    ObjSetEventEvent(scope, 0);
    ObjSetEventCallback(scope, nullptr, nullptr);
    instrument->oscilloscope()->raiseSafeGroundError(1);
    EXPECT_FALSE(socket.next(0));
    EXPECT_EQ(event.take(), 0u);
    std::lock_guard lock(callback.mutex);
    EXPECT_EQ(callback.events.size(), 2u);
}

// An eventfd given as a window and a socket given as an event are skipped, never written.
TEST_F(ObjectNotifications, DescriptorsOfTheWrongKindGetNothing) {
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial));
    ASSERT_NE(scope, 0u);
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    // Gets the list-wide removal message, which comes after the per-object ones. Once it has
    // arrived, silence on the other two descriptors means they were skipped, not that they are
    // late.
    device_test::CallerSocket witness;
    DevSetMessageRemoved(scope, event.event(), 1, 2);
    DevSetEventRemoved(scope, socket.window());
    // An unplug also raises EVENT_DEV_REMOVED on the object's channel, so one unplug exercises all
    // four mismatched registrations.
    ObjSetEventEvent(scope, socket.window());
    ObjSetEventWindowHandle(scope, event.event());
    LstSetMessageDeviceRemoved(witness.window());
    unplug(kObjNotifySerial);
    ASSERT_TRUE(sameObjectRecord(witness.next(), WM_DEVICE_REMOVED, Instrument::kTypes, kObjNotifySerial));
    EXPECT_FALSE(event.becomesReadable(0));
    EXPECT_FALSE(socket.next(0));
}

TEST_F(ObjectNotifications, ARegistrationDoesNotSurviveIntoAReusedNumber) {
    const uint32_t first = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial);
    ASSERT_NE(first, 0u);
    device_test::CallerSocket old;
    ObjectCallbackRecord oldCallback;
    GenSetMessageBurstCompleted(first, old.window(), 1, 2);
    GenSetCallbackBurstCompleted(first, &ObjectCallbackRecord::count, &oldCallback);
    DevSetMessageRemoved(first, old.window(), 3, 4);
    ObjClose(first);

    const uint32_t second = kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial));
    // The rest of the test only means something if the number is reused, hence an assertion and
    // not an expectation.
    ASSERT_EQ(second, first) << "the lowest free number is given out again";
    // Goes through all the per-object lists, not just the two registered above, and expects no
    // callback, event or window under the reused number.
    for (uint32_t list = kEventListFirstPerObject; list < kEventListCount; ++list) {
        const EventRegistrations found = findRegistrations(list, second);
        EXPECT_FALSE(found.callback || found.event || found.window) << list;
    }
    // The new handle's channel confirms that the burst and the removal, the two events the old
    // registrations were for, really happened before the old socket and callback are checked for
    // silence.
    device_test::CallerSocket witness;
    ObjSetEventWindowHandle(second, witness.window());
    instrument->generator()->raiseBurstCompleted();
    ASSERT_TRUE(sameObjectRecord(witness.next(), WM_OBJ_EVENT, EVENT_GEN_BURST_COMPLETED, 0));
    unplug(kObjNotifySerial);
    ASSERT_TRUE(sameObjectRecord(witness.next(), WM_OBJ_EVENT, EVENT_DEV_REMOVED, 0));
    EXPECT_FALSE(old.next(0));
    EXPECT_EQ(oldCallback.calls, 0);
}

// A close frees the number before the object dies; whoever is given the number in between, here
// from the dying object's last callback on another thread, keeps what it registers on it.
TEST_F(ObjectNotifications, ANumberTakenOverDuringACloseKeepsOnlyTheNewRegistrations) {
    const uint32_t first = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial);
    ASSERT_NE(first, 0u);
    device_test::CallerSocket old;
    GenSetMessageBurstCompleted(first, old.window(), 1, 2);

    // Plays the new owner of the number. run is called while the old object is being destroyed,
    // opens the generator again and registers its own message.
    struct TakeOver {
        device_test::CallerSocket socket;
        uint32_t handle = 0;
        static void run(void* data, AbstractRefCountObject*) noexcept {
            auto* self = static_cast<TakeOver*>(data);
            std::thread other([self] {
                self->handle = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjNotifySerial);
                GenSetMessageBurstCompleted(self->handle, self->socket.window(), 5, 6);
            });
            // Joining keeps the old object in its destruction until the new registration stands,
            // and makes handle readable for the test's thread after the close.
            other.join();
        }
    } takeOver;
    {
        // This reference must be gone before ObjClose; if it lived on, the object would outlive
        // the close and its destroy callback would not run in time.
        ObjectRef<AbstractRefCountObject> object;
        ASSERT_TRUE(HandleTable::instance().lookup(first, object));
        object->destroyCallbacks().add(&TakeOver::run, static_cast<void*>(&takeOver));
    }
    ObjClose(first);
    // Equality proves that the number was already free when the destroy callback ran.
    ASSERT_EQ(kept(takeOver.handle), first);

    // The entry under the number must be the new owner's: neither the old window nor an empty
    // entry left by a clean-up that came too late.
    const EventRegistrations found = findRegistrations(objectEventList(EVENT_GEN_BURST_COMPLETED), first);
    ASSERT_TRUE(found.window);
    EXPECT_EQ(found.window->window, takeOver.socket.window());
    instrument->generator()->raiseBurstCompleted();
    EXPECT_TRUE(sameObjectRecord(takeOver.socket.next(), WM_GEN_BURST_COMPLETED, 5, 6));
    EXPECT_FALSE(old.next(0));
}

}  // namespace
