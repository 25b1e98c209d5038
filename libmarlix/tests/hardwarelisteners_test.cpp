/*
 * Exercises a listener list that is walked by notify while entries are added and removed, from
 * inside a callback, from another thread or from a listener's own destructor. The callbacks get
 * their state through the data pointer: a recorder collects event numbers, a gate holds a call in
 * flight, and a counter catches calls that come too late. The central rule is that once remove
 * returns, the removed data is no longer used, except when the callback removes itself.
 */
#include "hardware/hardwarelisteners.h"

#include "base/objectref.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Marlix;

namespace {

using namespace std::chrono_literals;

struct ListenerRecorder {
    std::mutex mutex;
    std::vector<std::uint32_t> events;
    HardwareListenerList* list = nullptr;
    HardwareListener toRemove;

    // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::uint32_t> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
};

void record(void* data, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
    auto* recorder = static_cast<ListenerRecorder*>(data);
    std::lock_guard lock(recorder->mutex);
    recorder->events.push_back(eventId * 100 + value);
}

void removeOther(void* data, AbstractHardware* sender, std::uint32_t eventId, std::uint32_t value) {
    auto* recorder = static_cast<ListenerRecorder*>(data);
    // Removal comes before recording, so the recorder's mutex is not held during the call into the
    // list.
    recorder->list->remove(recorder->toRemove);
    record(data, sender, eventId, value);
}

TEST(HardwareListenerList, CallsInOrderSkippingNullCallbacks) {
    HardwareListenerList list;
    ListenerRecorder first;
    ListenerRecorder second;
    list.add({record, &first});
    list.add({nullptr, &first});
    list.add({record, &second});
    list.add({record, &first});
    list.notify(nullptr, 2, 0);
    list.notify(nullptr, 9, 1);
    // The first recorder is registered twice and hears each event twice; event 9 with value 1
    // gives 9 * 100 + 1 = 901. The null entry adds nothing, although it carries the same data.
    EXPECT_THAT(first.seen(), testing::ElementsAre(200, 200, 901, 901));
    EXPECT_THAT(second.seen(), testing::ElementsAre(200, 901));
}

TEST(HardwareListenerList, RemovesOneMatchingEntry) {
    HardwareListenerList list;
    ListenerRecorder a;
    ListenerRecorder b;
    list.add({record, &a});
    list.add({record, &b});
    list.add({record, &a});
    // An entry matches only if callback and data both agree, so neither of these two near misses
    // removes anything.
    EXPECT_FALSE(list.remove({record, nullptr}));
    EXPECT_FALSE(list.remove({removeOther, &a}));
    EXPECT_TRUE(list.remove({record, &a}));
    // Just one of the two equal entries for a is gone, which is why a still hears event 5 once.
    EXPECT_EQ(list.size(), 2u);
    list.notify(nullptr, 5, 0);
    EXPECT_THAT(a.seen(), testing::ElementsAre(500));
    EXPECT_THAT(b.seen(), testing::ElementsAre(500));
}

TEST(HardwareListenerList, EntryRemovedDuringTheWalkIsNotCalled) {
    HardwareListenerList list;
    ListenerRecorder remover;
    ListenerRecorder victim;
    remover.list = &list;
    remover.toRemove = {record, &victim};
    list.add({removeOther, &remover});
    list.add({record, &victim});
    // The remover stands first in the list, so the victim is taken out after the walk has begun
    // but before its turn.
    list.notify(nullptr, 2, 0);
    EXPECT_THAT(remover.seen(), testing::ElementsAre(200));
    EXPECT_TRUE(victim.seen().empty());
}

TEST(HardwareListenerList, ListenerMayRemoveItselfWhileBeingCalled) {
    HardwareListenerList list;
    ListenerRecorder self;
    self.list = &list;
    self.toRemove = {removeOther, &self};
    list.add({removeOther, &self});
    list.notify(nullptr, 3, 0);  // would hang if the removal waited for its own call
    list.notify(nullptr, 3, 0);
    // The first walk removes the entry and then records 300; the second finds an empty list and
    // adds nothing.
    EXPECT_THAT(self.seen(), testing::ElementsAre(300));
    EXPECT_EQ(list.size(), 0u);
}

// A callback that stays inside until released, to hold a call in flight.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    // Counted outside the mutex, hence atomic; the two flags above are read and written under the
    // mutex.
    std::atomic<int> calls{0};

    // Returns false if no callback has arrived within 10 seconds, so a lost call fails the test
    // instead of blocking it.
    bool waitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, std::chrono::steady_clock::now() + 10s, [&] { return entered; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

void waitAtGate(void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
    auto* gate = static_cast<Gate*>(data);
    gate->calls.fetch_add(1);
    std::unique_lock lock(gate->mutex);
    gate->entered = true;
    gate->changed.notify_all();
    // Waiting releases the mutex, which lets release() set the flag. After 10 seconds the callback
    // returns even if the gate was not opened.
    gate->changed.wait_until(lock, std::chrono::steady_clock::now() + 10s, [&] { return gate->open; });
}

TEST(HardwareListenerList, RemovalWaitsForACallInFlightOnAnotherThread) {
    HardwareListenerList list;
    Gate gate;
    list.add({waitAtGate, &gate});
    std::thread events([&] { list.notify(nullptr, 2, 0); });
    ASSERT_TRUE(gate.waitEntered());

    auto removal = std::async(std::launch::async, [&] { return list.remove({waitAtGate, &gate}); });
    // A timeout is the wanted result here: the removal must still be blocked, because the gate
    // keeps the callback running on the events thread.
    EXPECT_EQ(removal.wait_for(200ms), std::future_status::timeout);
    gate.release();
    ASSERT_EQ(removal.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(removal.get());
    events.join();

    list.notify(nullptr, 2, 0);
    EXPECT_EQ(gate.calls.load(), 1);
}

// Listener data freed right after its removal. A late call finds the data marked, or, under asan,
// freed.
TEST(HardwareListenerList, DataFreedAfterRemovalIsNeverTouched) {
    struct Listener {
        std::atomic<bool> removed{false};
        std::atomic<int>* lateCalls = nullptr;
    };
    const auto check = [](void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
        auto* listener = static_cast<Listener*>(data);
        std::this_thread::sleep_for(std::chrono::microseconds(20));  // widens the window for a late call
        // The flag is set only after remove has returned, so seeing it here means that this call
        // outlasted the removal.
        if (listener->removed.load()) {
            listener->lateCalls->fetch_add(1);
        }
    };
    HardwareListenerList list;
    std::atomic<int> lateCalls{0};
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop.load()) {
            list.notify(nullptr, 2, 0);
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto listener = std::make_unique<Listener>();
        listener->lateCalls = &lateCalls;
        list.add({check, listener.get()});
        std::this_thread::yield();
        list.remove({check, listener.get()});
        listener->removed.store(true);
        // Longer than the callback's own pause of 20 microseconds, so a late call has a chance to
        // see the flag before the memory is freed.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        listener.reset();
    }
    stop.store(true);
    // The thread uses the list and the stop flag, so it must end before these go out of scope.
    events.join();
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(list.size(), 0u);
}


// A counted listener that hears an event while its destructor runs, before it has removed itself.
class DyingListener : public AbstractRefCountObject {
  public:
    DyingListener(HardwareListenerList& list, std::atomic<int>& calls) : list_(list), calls_(calls) {
        list_.add(&DyingListener::heard, this);
    }

  private:
    // Private, so the object cannot live on the stack or be deleted from outside; it ends through
    // its reference count.
    ~DyingListener() override {
        // The entry is still in the list at this point, so only the list's own check for a dying
        // object can keep heard from being called.
        list_.notify(nullptr, 2, 0);
        list_.remove({&DyingListener::heard, this});
    }
    static void heard(void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
        static_cast<DyingListener*>(data)->calls_.fetch_add(1);
    }

    // Held by reference and used in the destructor, so the list must outlive the listener.
    HardwareListenerList& list_;
    std::atomic<int>& calls_;
};

TEST(HardwareListenerList, CountedListenerIsSkippedOnceItsDestructionHasBegun) {
    HardwareListenerList list;
    std::atomic<int> calls{0};
    {
        ObjectRef<DyingListener> listener(new DyingListener(list, calls));
        list.notify(nullptr, 2, 0);
        EXPECT_EQ(calls.load(), 1);
    }
    // Leaving the scope ran the destructor with its extra notify, yet the count stays at 1; the
    // empty list shows that the destructor did its removal.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
