#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/weaklink.h"
#include "core/devicelist.h"
#include "device_test_support.h"
#include "watchdog.h"

using namespace Marlix;
using namespace device_test;

namespace {

// The list's callbacks carry no user data, so they report to one recorder.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    int passes = 0;
    // While set, the worker stops in its added callback, past its look at the list.
    bool holdAdded = false;

    void add(std::string line) {
        {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        }
        changed.notify_all();
    }
    bool waitForLines(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return lines.size() >= count; });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};
Recorder* recorder = nullptr;

void onBeforeScan() {
    std::lock_guard lock(recorder->mutex);
    ++recorder->passes;
}
void onAdded(const ObjectRef<AbstractDeviceListItem>* item) {
    recorder->add("added " + std::to_string((*item)->serialNumber()));
    std::unique_lock lock(recorder->mutex);
    recorder->changed.wait_for(lock, std::chrono::seconds(10), [] { return !recorder->holdAdded; });
}
void onRemoved(uint32_t serial, uint32_t types, uint32_t) {
    recorder->add("removed " + std::to_string(serial) + " " + std::to_string(types));
}
void onCanOpenChanged(uint32_t serial, uint32_t type) {
    recorder->add("canopen " + std::to_string(serial) + " " + std::to_string(type));
}

class DeviceListTest : public ::testing::Test {
  protected:
    DeviceListTest() {
        recorder = &record;
        list.addBeforeScanCallback(&onBeforeScan);
        list.addAddedCallback(&onAdded);
        list.addRemovedCallback(&onRemoved);
        list.addCanOpenChangedCallback(&onCanOpenChanged);
    }

    static ObjectRef<AbstractDeviceListItem> item(uint32_t serial) {
        return ObjectRef<AbstractDeviceListItem>(new FakeItem(serial, true, false));
    }
    // Items 1 and 2, once the worker reported them; the test keeps item 1.
    ObjectRef<AbstractDeviceListItem> addTwoItems() {
        ObjectRef<AbstractDeviceListItem> first = item(1);
        list.addItem(first);
        list.addItem(item(2));
        EXPECT_TRUE(record.waitForLines(2));
        return first;
    }

    Recorder record;
    DeviceList list;
};

TEST_F(DeviceListTest, OneBracketWakesTheWorkerOnceWithAdditionsInListOrder) {
    withWatchdog("bracket", kHangLimit, [&] {
        list.beginUpdate();
        for (uint32_t serial : {30u, 10u, 20u})
            list.addItem(item(serial));
        // A worker woken by an inner endUpdate would have reported by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(record.snapshot().empty());
        list.endUpdate();
        ASSERT_TRUE(record.waitForLines(3));
        const std::vector<std::string> expected = {"added 30", "added 10", "added 20"};
        EXPECT_EQ(record.snapshot(), expected);
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.passes, 1);
    });
}

TEST_F(DeviceListTest, ReplacingAnItemWithTheSameSerialReportsBoth) {
    withWatchdog("replace", kHangLimit, [&] {
        list.addItem(item(5));
        ASSERT_TRUE(record.waitForLines(1));
        list.beginUpdate();
        {
            std::lock_guard lock(list.mutex());
            list.eraseItem(0);
        }
        list.addItem(item(5));
        list.endUpdate();
        ASSERT_TRUE(record.waitForLines(3));
        const std::vector<std::string> expected = {"added 5", "removed 5 1", "added 5"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

TEST_F(DeviceListTest, WaitForArrivals) {
    withWatchdog("arrivals", kHangLimit, [&] {
        EXPECT_EQ(list.waitForArrivals(0, 100.0), 0);
        EXPECT_EQ(list.waitForArrivals(1, 0.05), 0);
        std::thread adder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            list.addItem(item(1));
            list.addItem(item(2));
        });
        EXPECT_EQ(list.waitForArrivals(2, 60.0), 1);
        adder.join();
        // Arrivals nobody waits for leave nothing behind for the next wait.
        list.addItem(item(3));
        EXPECT_EQ(list.waitForArrivals(1, 0.05), 0);
    });
}

TEST_F(DeviceListTest, CanOpenChangesArriveInQueueOrder) {
    withWatchdog("can-open", kHangLimit, [&] {
        ObjectRef<AbstractDeviceListItem> first = addTwoItems();
        {
            std::lock_guard lock(list.mutex());
            list.items()[1]->openGenerator();  // no generator: nothing queued
            list.items()[1]->openOscilloscope(false);
        }
        first->openOscilloscope(false);
        first->decrementOpenCount(kDeviceTypeOscilloscope);
        ASSERT_TRUE(record.waitForLines(5));
        const std::vector<std::string> expected = {"added 1", "added 2", "canopen 2 0", "canopen 1 0",
                                                   "canopen 1 0"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

TEST_F(DeviceListTest, AnErasedItemIsReportedRemovedOnlyOnceItHasDied) {
    withWatchdog("held removal", kHangLimit, [&] {
        ObjectRef<AbstractDeviceListItem> held = addTwoItems();
        list.removeAll();
        ASSERT_TRUE(record.waitForLines(3));
        EXPECT_EQ(record.snapshot().back(), "removed 2 1");
        held = nullptr;
        ASSERT_TRUE(record.waitForLines(4));
        const std::vector<std::string> expected = {"added 1", "added 2", "removed 2 1", "removed 1 1"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

TEST_F(DeviceListTest, AnItemListedAndErasedBeforeTheWorkerLookedAgainIsReportedRemoved) {
    withWatchdog("unseen removal", kHangLimit, [&] {
        record.holdAdded = true;
        list.addItem(item(1));
        ASSERT_TRUE(record.waitForLines(1));
        // Callers can see and open item 7 now, though the stopped worker has yet to look.
        list.addItem(item(7));
        {
            std::lock_guard lock(list.mutex());
            ASSERT_EQ(list.items().size(), 2u);
            list.eraseItem(1);
        }
        {
            std::lock_guard lock(record.mutex);
            record.holdAdded = false;
        }
        record.changed.notify_all();
        ASSERT_TRUE(record.waitForLines(2));
        const std::vector<std::string> expected = {"added 1", "removed 7 1"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

// What a combined instrument's item follows: its hardware, whose removal takes the item out of the
// list before it reaches the front objects built on the hardware.
class FollowedHardware : public AbstractRefCountObject {};

// A front object reached after the item in the hardware's removal: it looks whether the item has
// already died, and gives a worker that does not wait for the whole removal time to report it.
struct FrontAfterTheItem {
    Recorder* record;
    WeakLink item;
    bool itemDiedFirst = false;

    static void told(void* data, AbstractRefCountObject*) noexcept {
        auto* front = static_cast<FrontAfterTheItem*>(data);
        front->itemDiedFirst = front->item.expired();
        front->record->waitForLines(2, std::chrono::milliseconds(200));
        front->record->add("front told");
    }
};

TEST_F(DeviceListTest, AnItemErasedByARemovalIsReportedOnceThatRemovalHasToldEveryObjectOfIt) {
    withWatchdog("removal walk", kHangLimit, [&] {
        ObjectRef<AbstractRefCountObject> hardware(new FollowedHardware);
        ObjectRef<AbstractDeviceListItem> erased = item(3);
        erased->followRemovalOf(*hardware);
        FrontAfterTheItem front{&record, WeakLink(erased.get())};
        hardware->removedCallbacks().add(&FrontAfterTheItem::told, static_cast<void*>(&front));
        list.addItem(erased);
        ASSERT_TRUE(record.waitForLines(1));
        // The worker has let go of its copy of the list: the list holds the only other reference.
        ASSERT_TRUE(waitUntil([&] { return erased->refCount() == 2; }));
        erased = nullptr;

        hardware->markRemoved();
        // Out of the list and dead at once; only the notice waits.
        EXPECT_TRUE(front.itemDiedFirst);
        ASSERT_TRUE(record.waitForLines(3));
        const std::vector<std::string> expected = {"added 3", "front told", "removed 3 1"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

// A front object told of the hardware's removal on another thread, which keeps it until the item
// has died there.
struct FrontOnAnotherThread {
    explicit FrontOnAnotherThread(Recorder& recorded) : record(&recorded) {}

    Recorder* record;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool itemDropped = false;

    static void told(void* data, AbstractRefCountObject*) noexcept {
        auto* front = static_cast<FrontOnAnotherThread*>(data);
        {
            std::unique_lock lock(front->mutex);
            front->entered = true;
            front->changed.notify_all();
            front->changed.wait(lock, [&] { return front->itemDropped; });
        }
        front->record->waitForLines(2, std::chrono::milliseconds(200));
        front->record->add("front told");
    }
};

// The chain scan takes a combined item out while its hardware's removal, begun on another thread,
// has passed the item and still tells the handles built on the hardware.
TEST_F(DeviceListTest, AnItemThatDiesWhileAnotherThreadsRemovalIsUnderWayIsReportedOnceThatRemovalHasEnded) {
    withWatchdog("removal walk elsewhere", kHangLimit, [&] {
        ObjectRef<AbstractRefCountObject> hardware(new FollowedHardware);
        ObjectRef<AbstractDeviceListItem> erased = item(4);
        erased->followRemovalOf(*hardware);
        FrontOnAnotherThread front(record);
        hardware->removedCallbacks().add(&FrontOnAnotherThread::told, static_cast<void*>(&front));
        list.addItem(erased);
        ASSERT_TRUE(record.waitForLines(1));
        list.removeItem(erased.get());

        std::thread removal([&] { hardware->markRemoved(); });
        {
            std::unique_lock lock(front.mutex);
            front.changed.wait(lock, [&] { return front.entered; });
        }
        erased->stopFollowingRemovalOf(*hardware);
        erased = nullptr;
        {
            std::lock_guard lock(front.mutex);
            front.itemDropped = true;
        }
        front.changed.notify_all();
        removal.join();
        ASSERT_TRUE(record.waitForLines(3));
        const std::vector<std::string> expected = {"added 4", "front told", "removed 4 1"};
        EXPECT_EQ(record.snapshot(), expected);
    });
}

TEST(DeviceListTeardownTest, DestroyingTheListReleasesItemsWithoutNotifications) {
    Recorder record;
    recorder = &record;
    withWatchdog("teardown", kHangLimit, [&] {
        ObjectRef<AbstractDeviceListItem> kept(new FakeItem(8, true, false));
        {
            DeviceList list;
            list.addRemovedCallback(&onRemoved);
            list.addAddedCallback(&onAdded);
            list.addItem(kept);
            list.addItem(ObjectRef<AbstractDeviceListItem>(new FakeItem(9, true, false)));
            ASSERT_TRUE(record.waitForLines(2));
        }
        EXPECT_EQ(record.snapshot().size(), 2u);
        EXPECT_EQ(kept->refCount(), 1);
        // Unhooked: marking it removed no longer reaches the dead list.
        kept->markRemoved();
    });
    recorder = nullptr;
}

}  // namespace
