/*
 * Raises events on devices, on the fake hardware beneath them and through the library's list
 * callbacks, then checks what arrives at callbacks, windows, event descriptors and the polled
 * queue. A device event goes to the device's own channel and, for some ids, on to the event lists,
 * where registrations are keyed by the device's handle number; the list events here use handle 0.
 * Tests that acquire a handle close it with dropObjectDeliveries, so that no list registration
 * pointing at a local Recorded outlives the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/handletable.h"
#include "device_test_support.h"

using namespace Marlix;
using namespace device_test;

namespace {

// Each callback kind below writes to its own member, so a call through the wrong kind shows up as
// a missing entry. Callbacks get its address as their data pointer, which is cast back unchecked.
struct Recorded {
    std::vector<std::pair<uint32_t, uint32_t>> events;
    int objectCalls = 0;
    std::vector<std::pair<uint32_t, uint32_t>> listCalls;
};

void recordEvent(void* data, uint32_t id, uint32_t value) {
    static_cast<Recorded*>(data)->events.emplace_back(id, value);
}
void recordObjectCall(void* data) {
    ++static_cast<Recorded*>(data)->objectCalls;
}
void recordListCall(void* data, uint32_t wParam, uint32_t lParam) {
    static_cast<Recorded*>(data)->listCalls.emplace_back(wParam, lParam);
}

class EventObjectTest : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: the device needs the item's
    // hardware, and the lists stay until both are gone.
    EventListsScope lists;
    ObjectRef<FakeItem> item{new FakeItem(1234, true, false)};
    ObjectRef<TestDevice> device{new TestDevice(ObjectRef<AbstractHardware>(item->oscilloscopeHardware()))};
};

TEST_F(EventObjectTest, QueueFillsOnlyWhileAnEventIsSetAndDrainsInOrder) {
    CallerEventFd event;
    device->raiseEvent(EVENT_SCP_DATA_READY, 1);  // no event yet: not queued
    device->setEventHandle(event.event());
    device->raiseEvent(EVENT_SCP_DATA_READY, 2);
    device->raiseEvent(EVENT_SCP_TRIGGERED, 3);
    device->raiseEvent(9, 1);
    // The count is one per raise since the event was set; the values 2, 3 and 1 would have added
    // up to 6.
    EXPECT_EQ(event.take(), 3u);

    std::vector<std::pair<uint32_t, uint32_t>> drained;
    uint32_t id = 0;
    uint32_t value = 0;
    while (device->popEvent(id, value))
        drained.emplace_back(id, value);
    // The literal ids pin the constants' numbers: data ready is 2 and triggered is 5. Id 9 has no
    // list but is queued all the same.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 2}, {5, 3}, {9, 1}};
    EXPECT_EQ(drained, expected);

    // Marker values show that a pop from an empty queue leaves both outputs untouched.
    id = 77;
    value = 88;
    EXPECT_FALSE(device->popEvent(id, value));
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(value, 88u);
}

TEST_F(EventObjectTest, ClearingTheEventEmptiesTheQueue) {
    CallerEventFd event;
    device->setEventHandle(event.event());
    device->raiseEvent(EVENT_SCP_DATA_READY, 0);
    device->raiseEvent(EVENT_SCP_DATA_READY, 0);
    // Handle 0 takes the event away, and the two undrained entries must go with it, or a later
    // poll would return stale ones.
    device->setEventHandle(0);
    uint32_t id = 0;
    uint32_t value = 0;
    EXPECT_FALSE(device->popEvent(id, value));
}

TEST_F(EventObjectTest, OwnChannelGetsEveryIdButOnlyIdsOneToSevenReachTheLists) {
    CallerSocket window;
    Recorded own;
    Recorded triggered;
    device->setEventCallback(&recordEvent, &own);
    device->setEventWindowHandle(window.window());
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    // List 8 is where id 5 arrives, and the hardware test below finds id 2 in list 5: in both
    // cases the list index is the event id plus 3.
    getEventList(8)->setCallback(handle, EventCallback{&recordObjectCall, &triggered});

    device->raiseEvent(8, 42);  // no list of its own
    device->raiseEvent(EVENT_SCP_TRIGGERED, 0);

    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{8, 42}, {5, 0}};
    EXPECT_EQ(own.events, expected);
    // Only the second raise counts: id 8 lies outside 1 to 7 and must not reach a list, even
    // though its number equals this list's index.
    EXPECT_EQ(triggered.objectCalls, 1);
    for (const auto& [id, value] : expected) {
        const auto record = window.next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->message, WM_OBJ_EVENT);
        EXPECT_EQ(record->wParam, id);
        EXPECT_EQ(record->lParam, value);
    }
    bool freed = false;
    EXPECT_TRUE(HandleTable::instance().close(handle, freed, &dropObjectDeliveries));
}

TEST_F(EventObjectTest, HardwareEventsReachTheChannelAndPerHandleRegistrations) {
    Recorded own;
    Recorded dataReady;
    CallerSocket window;
    device->setEventCallback(&recordEvent, &own);
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    getEventList(5)->setCallback(handle, EventCallback{&recordObjectCall, &dataReady});
    getEventList(5)->setWindow(handle, window.window(), 11, 22);

    // Goes through the fake's notification to the device listening on it. The checks follow
    // without a wait, so they count on synchronous delivery.
    item->oscilloscope()->raiseDataReady();

    ASSERT_EQ(own.events.size(), 1u);
    EXPECT_EQ(own.events[0].first, EVENT_SCP_DATA_READY);
    EXPECT_EQ(dataReady.objectCalls, 1);
    const auto record = window.next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message, WM_SCP_DATA_READY);
    EXPECT_EQ(record->wParam, 11u);  // per object the stored parameters are posted
    EXPECT_EQ(record->lParam, 22u);
    bool freed = false;
    HandleTable::instance().close(handle, freed, &dropObjectDeliveries);
}

TEST_F(EventObjectTest, AReusedHandleNumberStartsWithoutRegistrations) {
    Recorded removed;
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    EventList* list = getEventList(kEventListObjectRemoved);
    // These registrations must die with the handle number; two kinds in two lists are set, so that
    // clearing only one kind or one list is noticed.
    list->setCallback(handle, EventCallback{&recordObjectCall, &removed});
    getEventList(10)->setEvent(handle, 5);
    bool freed = false;
    ASSERT_TRUE(HandleTable::instance().close(handle, freed, &dropObjectDeliveries));
    ASSERT_TRUE(freed);
    EXPECT_FALSE(list->findCallback(handle));
    EXPECT_FALSE(getEventList(10)->findEvent(handle));

    ObjectRef<FakeItem> otherItem(new FakeItem(99, true, false));
    ObjectRef<TestDevice> other(
        new TestDevice(ObjectRef<AbstractHardware>(otherItem->oscilloscopeHardware())));
    // The rest proves something only if the table hands out the freed number again, hence the
    // assert. The removal of the new device would then reach a callback left over from the old
    // one.
    ASSERT_EQ(HandleTable::instance().acquire(other.get()), handle);
    other->markRemoved();
    EXPECT_EQ(removed.objectCalls, 0);
    HandleTable::instance().close(handle, freed, &dropObjectDeliveries);
}

TEST(EventListTest, SettersReplaceAndNullRegistrationsOnlyErase) {
    EventList list;
    Recorded first;
    Recorded second;
    list.setCallback(3, EventCallback{&recordObjectCall, &first});
    list.setCallback(3, EventCallback{&recordObjectCall, &second});
    ASSERT_TRUE(list.findCallback(3));
    EXPECT_EQ(list.findCallback(3)->data, &second);
    // A null function erases even with a data pointer beside it. The cast gives the null a
    // function type, because EventCallback takes object and list callbacks alike.
    list.setCallback(3, EventCallback{static_cast<ObjectEventFunction>(nullptr), &first});
    EXPECT_FALSE(list.findCallback(3));

    list.setWindow(3, 8, 1, 2);
    list.setEvent(3, 9);
    // Window 0 erases only the window; the event under the same handle stays until removeAll,
    // which in turn leaves handle 4 alone.
    list.setWindow(3, 0, 1, 2);
    EXPECT_FALSE(list.findWindow(3));
    EXPECT_TRUE(list.findEvent(3));
    list.setEvent(4, 10);
    list.removeAll(3);
    EXPECT_FALSE(list.findEvent(3));
    EXPECT_EQ(list.findEvent(4), 10);
}

TEST(EventListTest, ListEventsDeliverTheirOwnParametersToEveryKindOfRegistration) {
    EventListsScope lists;
    CallerSocket window;
    CallerEventFd event;
    Recorded calls;
    EventList* removedList = getEventList(kEventListDeviceRemoved);
    removedList->setWindow(0, window.window(), 555, 666);
    removedList->setEvent(0, event.event());
    removedList->setCallback(0, EventCallback{&recordListCall, &calls});

    // The second argument arrives as wParam and the first as lParam, while the stored 555 and 666
    // and the third argument must not turn up in the window record or the callback.
    deviceRemovedCallback(4321, 3, 7);

    EXPECT_EQ(event.take(), 1u);
    const auto record = window.next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message, WM_DEVICE_REMOVED);
    EXPECT_EQ(record->wParam, 3u);
    EXPECT_EQ(record->lParam, 4321u);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{3, 4321}};
    EXPECT_EQ(calls.listCalls, expected);
    EXPECT_EQ(getEventList(kEventListCount), nullptr);
}

TEST(EventListTest, CanOpenChangesCarryTheTypeBitAndTypeThreeIsIgnored) {
    EventListsScope lists;
    Recorded calls;
    getEventList(kEventListDeviceCanOpenChanged)->setCallback(0, EventCallback{&recordListCall, &calls});
    // Type 3 comes first, so a delivery for it would lead the recorded list. The others arrive as
    // one bit shifted by the type: 1 gives 2, 2 gives 4.
    deviceCanOpenChangedCallback(10, 3);
    deviceCanOpenChangedCallback(10, 1);
    deviceCanOpenChangedCallback(10, 2);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 10}, {4, 10}};
    EXPECT_EQ(calls.listCalls, expected);
}

}  // namespace

namespace {

ObjectRef<AbstractHardware> fakeOscilloscope(uint32_t serial) {
    auto* fake = new Fakes::FakeOscilloscope(2);
    fake->identity().serialNumber = serial;
    fake->identity().nameSuffix = "-A";
    return ObjectRef<AbstractHardware>(fake);
}

TEST(AbstractDeviceTest, ADeviceHoldsItsHardwareOnlyWhileItLives) {
    ObjectRef<AbstractHardware> hardware = fakeOscilloscope(31);
    {
        ObjectRef<TestDevice> device(new TestDevice(hardware));
        EXPECT_EQ(hardware->refCount(), 2);
        EXPECT_EQ(hardware->removedCallbacks().size(), 1u);
        EXPECT_EQ(device->getSerialNumber(), 31u);
        EXPECT_EQ(device->getNameSuffix(), "-A");

        char suffix[8] = {};
        // Goes in as the buffer's capacity, 8, and comes back as the text's length, 2, with no
        // terminator counted.
        uint32_t length = sizeof suffix;
        EXPECT_EQ(device->io(HW_IO_NAME_SUFFIX, nullptr, 0, suffix, &length), IO_OK);
        EXPECT_EQ(std::string(suffix, length), "-A");
        EXPECT_EQ(device->io(12345, nullptr, 0, nullptr, nullptr), IO_NOT_SUPPORTED);
    }
    EXPECT_EQ(hardware->refCount(), 1);
    EXPECT_EQ(hardware->removedCallbacks().size(), 0u);
    // No listener left behind: an event now reaches nobody and touches no dead device.
    dynamic_cast<Fakes::FakeOscilloscope*>(hardware.get())->raiseDataReady();
}

// An instrument model's constructor runs for seconds, and the instrument may be unplugged meanwhile:
// the removal must not be lost because nobody owned the device yet.
TEST(AbstractDeviceTest, AHardwareRemovedBeforeTheDevicesFirstReferenceStillRemovesIt) {
    EventListsScope lists;
    for (const bool beforeConstruction : {true, false}) {
        SCOPED_TRACE(beforeConstruction ? "removed before the device was built"
                                        : "removed between construction and first reference");
        ObjectRef<AbstractHardware> hardware = fakeOscilloscope(33);
        if (beforeConstruction)
            hardware->markRemoved();
        // Held as a plain pointer so that the device has no reference until the ObjectRef below
        // takes the first one.
        auto* unowned = new TestDevice(hardware);
        Recorded own;
        // In the first pass the hardware is already gone by now, so the expected event can reach
        // this callback only if it is raised later, when the first reference is taken.
        unowned->setEventCallback(&recordEvent, &own);
        if (!beforeConstruction)
            hardware->markRemoved();

        ObjectRef<TestDevice> device(unowned);
        EXPECT_TRUE(device->isRemoved());
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {{EVENT_DEV_REMOVED, 0}};
        EXPECT_EQ(own.events, expected);
        const uint32_t handle = HandleTable::instance().acquire(device.get());
        ObjectRef<AbstractRefCountObject> object;
        EXPECT_TRUE(HandleTable::instance().lookup(handle, object));
        EXPECT_FALSE(object) << "the handle of a removed device is gone";
        bool freed = false;
        HandleTable::instance().close(handle, freed, &dropObjectDeliveries);
    }
}

TEST(AbstractDeviceTest, RemovingTheHardwareRaisesRemovedOnceOnEveryDeviceThenGoesGone) {
    EventListsScope lists;
    ObjectRef<AbstractHardware> hardware = fakeOscilloscope(32);
    ObjectRef<TestDevice> devices[2] = {ObjectRef<TestDevice>(new TestDevice(hardware)),
                                        ObjectRef<TestDevice>(new TestDevice(hardware))};
    Recorded own[2];
    uint32_t handles[2] = {};
    for (int i = 0; i < 2; ++i) {
        devices[i]->setEventCallback(&recordEvent, &own[i]);
        handles[i] = HandleTable::instance().acquire(devices[i].get());
    }
    hardware->markRemoved();
    hardware->markRemoved();
    for (int i = 0; i < 2; ++i) {
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {{EVENT_DEV_REMOVED, 0}};
        EXPECT_EQ(own[i].events, expected);
        ObjectRef<AbstractRefCountObject> object;
        EXPECT_TRUE(HandleTable::instance().lookup(handles[i], object));
        EXPECT_FALSE(object);
        bool freed = false;
        HandleTable::instance().close(handles[i], freed, &dropObjectDeliveries);
    }
}

}  // namespace
