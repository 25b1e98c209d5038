/*
 * Checks what a caller sees when an instrument is unplugged while a handle to its oscilloscope is
 * open: the object's own removal comes first, then the list-level one. The fixture connects a
 * device list to the event lists and one caller socket, and plugAndOpen gives out a handle
 * registered for removal. The callbacks record in Observed how the handle looked when they ran,
 * and the tests compare this with the messages on the socket. The later tests let closing,
 * unplugging and registering collide over many rounds, under a watchdog because a deadlock would
 * otherwise hang the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>

#include "core/devicelist.h"
#include "core/handletable.h"
#include "device_test_support.h"
#include "watchdog.h"

using namespace Marlix;
using namespace device_test;

namespace {

// What the callbacks saw of the handle: found and holding the object, found but gone, or closed.
enum class HandleState { unseen, live, gone, closed };

// A handle can still be in the table after its object has died, so a successful lookup alone does
// not mean live. The reference taken here ends with the call and does not prolong the object's
// life.
HandleState stateOf(uint32_t handle) {
    ObjectRef<AbstractRefCountObject> object;
    if (!HandleTable::instance().lookup(handle, object))
        return HandleState::closed;
    return object ? HandleState::live : HandleState::gone;
}

// Shared between the test thread and the threads that deliver events, hence the atomics. The mutex
// and condition variable serve only the wait for the list-level callback.
struct Observed {
    std::atomic<uint32_t> handle{0};
    std::atomic<HandleState> atObjectEvent{HandleState::unseen};
    std::atomic<HandleState> atListEvent{HandleState::unseen};
    std::atomic<bool> closeInRemovedCallback{false};

    // The list-level callback runs on the worker after the window message went out, so the
    // message can be read before the callback has run.
    HandleState waitForListEvent() {
        std::unique_lock lock(mutex);
        // The predicate also covers a callback that ran before the wait began. After ten seconds
        // the state is returned as it is, so a missing callback shows up as unseen and not as a
        // hang.
        listEventArrived.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return atListEvent.load() != HandleState::unseen; });
        return atListEvent.load();
    }

    std::mutex mutex;
    std::condition_variable listEventArrived;
};

void onObjectRemoved(void* data) {
    auto* seen = static_cast<Observed*>(data);
    const uint32_t handle = seen->handle.load();
    // Recorded before the optional close below, which would turn the answer into closed.
    seen->atObjectEvent = stateOf(handle);
    if (seen->closeInRemovedCallback) {
        bool freed = false;
        HandleTable::instance().close(handle, freed, &dropObjectDeliveries);
    }
}

void onListRemoved(void* data, uint32_t, uint32_t) {
    auto* seen = static_cast<Observed*>(data);
    const HandleState state = stateOf(seen->handle.load());
    {
        // The store needs the lock although the field is atomic: without it, it could fall between
        // the waiter's check and its sleep, and the notification would be lost.
        std::lock_guard lock(seen->mutex);
        seen->atListEvent = state;
    }
    seen->listEventArrived.notify_all();
}

// A library as initialisation leaves it: event lists, a device list reporting to them, one caller
// socket registered for list-level removals.
class UnplugTest : public ::testing::Test {
  protected:
    UnplugTest() {
        list.addAddedCallback(&deviceAddedCallback);
        list.addRemovedCallback(&deviceRemovedCallback);
        // List-level registrations use 0 as their key; those for one object use its handle.
        getEventList(kEventListDeviceAdded)->setWindow(0, socket.window(), 0, 0);
        getEventList(kEventListDeviceRemoved)->setWindow(0, socket.window(), 0, 0);
        getEventList(kEventListDeviceRemoved)->setCallback(0, EventCallback{&onListRemoved, &seen});
    }

    // Plugs an instrument, opens its oscilloscope as the interface does and gives out a handle that
    // is registered for the object's removed event on the same socket.
    uint32_t plugAndOpen(uint32_t serial) {
        ObjectRef<FakeItem> item(new FakeItem(serial, true, false));
        list.addItem(ObjectRef<AbstractDeviceListItem>(item));
        // An item that comes and goes between two passes of the worker is never reported.
        const auto added = socket.next();
        EXPECT_TRUE(added && added->message == WM_DEVICE_ADDED && added->lParam == serial);
        ObjectRef<AbstractHardwareOscilloscope> hardware = item->openOscilloscope(false);
        ObjectRef<TestDevice> device(new TestDevice(ObjectRef<AbstractHardware>(hardware)));
        // The reference is weak, so the open front object does not keep the item alive once it is
        // unplugged.
        device->destroyCallbacks().add(
            &AbstractDeviceListItem::oscilloscopeDestroyedCallback,
            static_cast<void*>(new WeakObjectRef<AbstractDeviceListItem>(item.get())));
        const uint32_t handle = HandleTable::instance().acquire(device.get());
        // Set before the callbacks are registered below, since they look the handle up here. The
        // two states are reset because the looping tests use the same Observed for each round.
        seen.handle = handle;
        seen.atObjectEvent = HandleState::unseen;
        seen.atListEvent = HandleState::unseen;
        // The values 77 and 88 are arbitrary marks that come back as wParam and lParam, so a test
        // can tell that its own registration was served.
        getEventList(kEventListObjectRemoved)->setWindow(handle, socket.window(), 77, 88);
        getEventList(kEventListObjectRemoved)->setCallback(handle, EventCallback{&onObjectRemoved, &seen});
        return handle;
    }

    // As the hot-plug handler does: erase under the list's mutex.
    void unplug(uint32_t serial) {
        std::lock_guard lock(list.mutex());
        const auto& items = list.items();
        auto found = std::find_if(items.begin(), items.end(),
                                  [serial](const auto& item) { return item->serialNumber() == serial; });
        // A serial number that is not in the list erases nothing.
        if (found != items.end())
            list.eraseItem(static_cast<std::size_t>(found - items.begin()));
    }

    void close(uint32_t handle) {
        bool freed = false;
        HandleTable::instance().close(handle, freed, &dropObjectDeliveries);
    }

    // Skips object messages until the list-level removal of this serial number.
    bool waitForListRemoval(uint32_t serial) {
        while (auto record = socket.next()) {
            // The first list-level removal decides: one for another serial number gives false at
            // once. If the messages run out, the loop ends and the result is false too.
            if (record->message == WM_DEVICE_REMOVED)
                return record->wParam == 1u && record->lParam == serial;
        }
        return false;
    }

    // The order matters: members are destroyed in reverse, so the device list goes first, while
    // the socket, the observed state and the event lists it reports to still exist.
    EventListsScope lists;
    Observed seen;
    CallerSocket socket;
    DeviceList list;
};

TEST_F(UnplugTest, ObjectRemovalReachesTheCallerBeforeTheListLevelRemoval) {
    withWatchdog("unplug", kHangLimit, [&] {
        const uint32_t handle = plugAndOpen(4321);
        unplug(4321);

        const auto first = socket.next();
        // Leaves the lambda if no message came, so the checks below do not read an empty record.
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message, WM_DEV_REMOVED);
        EXPECT_EQ(first->wParam, 77u);
        EXPECT_EQ(first->lParam, 88u);
        const auto second = socket.next();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->message, WM_DEVICE_REMOVED);
        EXPECT_EQ(second->wParam, 1u);  // oscilloscope
        EXPECT_EQ(second->lParam, 4321u);

        // During its own removal event the object can still be reached through the handle; by the
        // list-level event it must be gone, though the handle itself is not closed yet.
        EXPECT_EQ(seen.atObjectEvent.load(), HandleState::live);
        EXPECT_EQ(seen.waitForListEvent(), HandleState::gone);
        close(handle);
        // Closing the handle must also take its window registration out of the event list.
        EXPECT_FALSE(getEventList(kEventListObjectRemoved)->findWindow(handle));
    });
}

// A lookup of the interface or a front object's destroy callback may hold the item while it is erased.
TEST_F(UnplugTest, AnItemHeldWhileUnpluggedStillReportsTheObjectRemovalFirst) {
    withWatchdog("held item unplugged", kHangLimit, [&] {
        plugAndOpen(4321);
        ObjectRef<AbstractDeviceListItem> held;
        {
            // The reference is copied under the list's mutex, and the lock ends with this block
            // because unplug takes the same mutex.
            std::lock_guard lock(list.mutex());
            held = list.items()[0];
        }
        unplug(4321);
        // Its objects learn of the removal only when it dies; the list-level removal must wait too.
        EXPECT_FALSE(socket.next(300));
        // Erasing dropped only the list's reference; giving up this one lets the item die, and
        // both messages may follow.
        held = nullptr;

        const auto first = socket.next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message, WM_DEV_REMOVED);
        const auto second = socket.next();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->message, WM_DEVICE_REMOVED);
        EXPECT_EQ(second->lParam, 4321u);
        EXPECT_EQ(seen.waitForListEvent(), HandleState::gone);
    });
}

TEST_F(UnplugTest, UnplugRacingACloseOfTheHandle) {
    withWatchdog("unplug racing close", kHangLimit, [&] {
        for (uint32_t serial = 1; serial <= 500; ++serial) {
            const uint32_t handle = plugAndOpen(serial);
            // Counts the closer and the test thread, so both set off together and either may win.
            // The many rounds give different interleavings a chance.
            std::latch go(2);
            std::thread closer([&] {
                go.arrive_and_wait();
                close(handle);
            });
            go.arrive_and_wait();
            unplug(serial);
            // Must come before the assertions: a failed one leaves the lambda, and destroying a
            // thread that is still joinable ends the program. The thread also uses handle and go
            // by reference.
            closer.join();
            ASSERT_TRUE(waitForListRemoval(serial)) << serial;
            // Gone and closed are both right, depending on who won. Unseen passes too, since the
            // message can arrive before the callback has run.
            ASSERT_NE(seen.atListEvent.load(), HandleState::live);
        }
    });
}

TEST_F(UnplugTest, CloseFromInsideTheRemovedCallback) {
    seen.closeInRemovedCallback = true;
    withWatchdog("close in removed callback", kHangLimit, [&] {
        for (uint32_t serial = 1; serial <= 500; ++serial) {
            const uint32_t handle = plugAndOpen(serial);
            unplug(serial);
            ASSERT_TRUE(waitForListRemoval(serial)) << serial;
            // The callback notes the state before it closes the handle, so live is expected here
            // and closed on the next line.
            ASSERT_EQ(seen.atObjectEvent.load(), HandleState::live);
            ASSERT_EQ(stateOf(handle), HandleState::closed);
            ASSERT_FALSE(getEventList(kEventListObjectRemoved)->findCallback(handle));
        }
    });
}

// The counters run on whichever thread delivers the event while the test goes on registering, so
// they add atomically.
void countCallback(void* data) {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}
void countEvent(void* data, uint32_t, uint32_t) {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

TEST_F(UnplugTest, RegistrationsWhileEventsAreDelivered) {
    withWatchdog("registrations during delivery", kHangLimit, [&] {
        const uint32_t handle = plugAndOpen(1);
        ObjectRef<AbstractRefCountObject> object;
        ASSERT_TRUE(HandleTable::instance().lookup(handle, object));
        // The cast relies on plugAndOpen having made the handle from a TestDevice. The object
        // reference keeps the device alive while this plain pointer is used.
        auto* device = static_cast<TestDevice*>(object.get());
        Fakes::FakeOscilloscope* hardware = nullptr;
        {
            std::lock_guard lock(list.mutex());
            // The plain pointer outlives the lock because the item stays in the list until unplug,
            // which comes after the raiser has been joined.
            hardware = static_cast<FakeItem*>(list.items()[0].get())->oscilloscope();
        }
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::thread raiser([&] {
            while (!stop)
                hardware->raiseDataReady();
        });
        CallerEventFd event;
        // Each round registers a callback and an event both in the event list under the handle and
        // on the device itself, then removes all four while the other thread keeps raising.
        for (int i = 0; i < 500; ++i) {
            EventList* dataReady = getEventList(5);
            dataReady->setCallback(handle, EventCallback{&countCallback, &calls});
            dataReady->setEvent(handle, event.event());
            device->setEventCallback(&countEvent, &calls);
            device->setEventHandle(event.event());
            dataReady->removeAll(handle);
            device->setEventCallback(nullptr, nullptr);
            device->setEventHandle(0);
        }
        // The raiser uses the hardware pointer, so it must have ended before the references are
        // dropped and the item is unplugged.
        stop = true;
        raiser.join();
        object = nullptr;
        close(handle);
        unplug(1);
        ASSERT_TRUE(waitForListRemoval(1));
    });
}

}  // namespace
