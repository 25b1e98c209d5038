// An object's event channel against several threads: raisers on the hardware's threads, a caller
// switching its callback off and freeing what the callback used.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/objectref.h"
#include "core/eventlist.h"
#include "core/eventobject.h"
#include "core/handletable.h"
#include "device_test_support.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace Marlix;
using namespace device_test;
using namespace std::chrono_literals;

namespace {

ObjectRef<EventObject> newChannel() {
    return ObjectRef<EventObject>(new EventObject);
}

// Two threads raising one event on a channel over and over until the test is done with them.
class BusyRaisers {
  public:
    explicit BusyRaisers(EventObject& channel) {
        for (int r = 0; r < 2; ++r) {
            threads_.emplace_back([this, &channel] {
                while (!stop_.load())
                    channel.raiseEvent(EVENT_SCP_DATA_READY, 0);
            });
        }
    }
    ~BusyRaisers() {
        stop_ = true;
        for (auto& thread : threads_)
            thread.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A callback that stays inside until the test lets it go, and notes whether the setter that switched
// it off had already returned by then.
struct HeldCall {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool setterReturned = false;
    bool setterReturnedWhileInside = false;
    int calls = 0;

    static void callback(void* data, uint32_t, uint32_t) {
        auto* self = static_cast<HeldCall*>(data);
        std::unique_lock lock(self->mutex);
        ++self->calls;
        self->entered = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
        self->setterReturnedWhileInside = self->setterReturned;
    }
};

// Raises on one thread until the call is held inside, takes the callback away on another, and lets
// the call go once the take-away has returned or half a second has passed.
void takeAwayDuringHeldCall(const char* what, HeldCall& held, const std::function<void()>& raise,
                            const std::function<void()>& takeAway) {
    withWatchdog(what, kHangLimit, [&] {
        std::thread raiser(raise);
        std::unique_lock lock(held.mutex);
        held.changed.wait(lock, [&] { return held.entered; });
        lock.unlock();

        std::thread remover([&] {
            takeAway();
            std::lock_guard returned(held.mutex);
            held.setterReturned = true;
            held.changed.notify_all();
        });
        // A take-away that does not wait returns in this time; one that waits is let go afterwards.
        lock.lock();
        held.changed.wait_for(lock, 500ms, [&] { return held.setterReturned; });
        held.released = true;
        held.changed.notify_all();
        lock.unlock();
        raiser.join();
        remover.join();
    });
}

TEST(EventChannel, SwitchingTheCallbackOffWaitsForTheCallInFlight) {
    ObjectRef<EventObject> channel = newChannel();
    HeldCall held;
    channel->setEventCallback(&HeldCall::callback, &held);
    takeAwayDuringHeldCall(
        "callback switched off in flight", held, [&] { channel->raiseEvent(EVENT_SCP_DATA_READY, 1); },
        [&] { channel->setEventCallback(nullptr, nullptr); });
    EXPECT_FALSE(held.setterReturnedWhileInside);
    channel->raiseEvent(EVENT_SCP_DATA_READY, 2);
    EXPECT_EQ(held.calls, 1) << "a callback switched off is never called again";
}

// The same for a registration in an event list: replacing or removing it waits for its delivery in
// flight on another thread, and it is never delivered to afterwards.
TEST(EventListDelivery, TakingARegistrationAwayWaitsForItsDeliveryInFlight) {
    const std::pair<const char*, std::function<void(EventList&)>> takeAways[] = {
        {"replaced", [](EventList& list) { list.setCallback(0, EventCallback{&HeldCall::callback, nullptr}); }},
        {"removed", [](EventList& list) { list.removeCallback(0); }},
        {"all removed", [](EventList& list) { list.removeAll(0); }},
    };
    for (const auto& [what, takeAwayAlone] : takeAways) {
        const auto& takeAway = takeAwayAlone;  // clang before 16 cannot capture a binding in a lambda
        EventListsScope lists;
        EventList& list = *getEventList(kEventListDeviceAdded);
        HeldCall held;
        list.setCallback(0, EventCallback{&HeldCall::callback, &held});
        takeAwayDuringHeldCall(
            "registration taken away in flight", held, [] { raiseListEvent(kEventListDeviceAdded, 1, 2); },
            [&] { takeAway(list); });
        EXPECT_FALSE(held.setterReturnedWhileInside) << what;
        list.setCallback(0, std::nullopt);
        raiseListEvent(kEventListDeviceAdded, 1, 2);
        EXPECT_EQ(held.calls, 1) << what;
    }
}

// A delivery that takes its own registration away is not held up by itself.
TEST(EventListDelivery, ARegistrationMayBeTakenAwayFromItsOwnDelivery) {
    EventListsScope lists;
    static int calls = 0;
    calls = 0;
    getEventList(kEventListDeviceRemoved)->setCallback(0, EventCallback{ListEventFunction{[](void*, uint32_t, uint32_t) {
        ++calls;
        getEventList(kEventListDeviceRemoved)->setCallback(0, std::nullopt);
    }}, nullptr});
    withWatchdog("registration taken away from its own delivery", kHangLimit,
                 [] { raiseListEvent(kEventListDeviceRemoved, 1, 2); });
    raiseListEvent(kEventListDeviceRemoved, 1, 2);
    EXPECT_EQ(calls, 1);
}

// The callback changes its own object's channel from inside: no wait for itself.
struct SelfChanging {
    ObjectRef<EventObject> channel{new EventObject};
    int calls = 0;
    static void callback(void* data, uint32_t, uint32_t) {
        auto* self = static_cast<SelfChanging*>(data);
        ++self->calls;
        uint32_t id = 0;
        uint32_t value = 0;
        self->channel->popEvent(id, value);
        self->channel->setEventHandle(0);
        self->channel->setEventCallback(nullptr, nullptr);
        self->channel->raiseEvent(EVENT_SCP_TRIGGERED, 0);  // delivered after this call, to nobody
    }
};

TEST(EventChannel, ACallbackMaySwitchItselfOffAndRaiseFromInside) {
    SelfChanging self;
    CallerEventFd event;
    self.channel->setEventHandle(event.event());
    self.channel->setEventCallback(&SelfChanging::callback, &self);
    withWatchdog("callback changing its own channel", kHangLimit,
                 [&] { self.channel->raiseEvent(EVENT_SCP_DATA_READY, 0); });
    EXPECT_EQ(self.calls, 1);
    uint32_t id = 0;
    uint32_t value = 0;
    EXPECT_FALSE(self.channel->popEvent(id, value));
}

// Data that the caller frees as soon as the setter is back.
struct Sink {
    int calls = 0;
};
std::atomic<Sink*> liveSink{nullptr};
std::atomic<int> lateCalls{0};

void countIntoSink(void* data, uint32_t, uint32_t) {
    auto* sink = static_cast<Sink*>(data);
    if (liveSink.load() != sink)
        lateCalls.fetch_add(1);
    ++sink->calls;
}

TEST(EventChannelStress, DataOfACallbackSwitchedOffMayBeFreedAtOnce) {
    const int rounds = stressRounds(2000);
    ObjectRef<EventObject> channel = newChannel();
    lateCalls = 0;
    withWatchdog("callback data freed after switching off", kHangLimit, [&] {
        BusyRaisers raisers(*channel);
        for (int i = 0; i < rounds; ++i) {
            auto* sink = new Sink;
            liveSink = sink;
            channel->setEventCallback(&countIntoSink, sink);
            std::this_thread::yield();
            channel->setEventCallback(nullptr, nullptr);
            liveSink = nullptr;
            delete sink;
        }
    });
    EXPECT_EQ(lateCalls.load(), 0);
}

// Each call drains what the queue and the window have received so far: the raised event itself must
// come to the callback first, and everything before it must already have reached both.
struct OrderWatch {
    explicit OrderWatch(CallerSocket& socket) : channel(new EventObject), window(&socket) {}

    ObjectRef<EventObject> channel;
    CallerSocket* window;
    std::mutex mutex;  // only needed if calls overlap, which is one of the faults looked for
    std::vector<uint32_t> called;
    std::vector<uint32_t> queued;
    std::vector<uint32_t> posted;
    int outOfStep = 0;

    void drain() {
        uint32_t id = 0;
        uint32_t value = 0;
        while (channel->popEvent(id, value))
            queued.push_back(value);
        while (auto record = window->next(0))
            posted.push_back(record->lParam);
    }

    static void callback(void* data, uint32_t, uint32_t value) {
        auto* self = static_cast<OrderWatch*>(data);
        std::lock_guard lock(self->mutex);
        self->drain();
        if (self->queued != self->called || self->posted != self->called)
            ++self->outOfStep;
        self->called.push_back(value);
    }
};

TEST(EventChannelStress, TwoRaisersGiveTheCallbackTheOrderOfTheQueueAndTheWindow) {
    const int perThread = stressRounds(5000);
    CallerSocket window;
    CallerEventFd event;
    OrderWatch watch(window);
    watch.channel->setEventHandle(event.event());
    watch.channel->setEventWindowHandle(window.window());
    watch.channel->setEventCallback(&OrderWatch::callback, &watch);
    withWatchdog("two raisers", kHangLimit, [&] {
        std::vector<std::thread> raisers;
        for (uint32_t r = 0; r < 2; ++r) {
            raisers.emplace_back([&, r] {
                for (int i = 0; i < perThread; ++i)
                    watch.channel->raiseEvent(EVENT_SCP_DATA_READY, (r << 16) | static_cast<uint32_t>(i));
            });
        }
        for (auto& raiser : raisers)
            raiser.join();
    });
    watch.channel->setEventCallback(nullptr, nullptr);
    watch.drain();
    EXPECT_EQ(watch.outOfStep, 0);
    ASSERT_EQ(watch.called.size(), static_cast<std::size_t>(2 * perThread));
    EXPECT_EQ(watch.queued, watch.called);
    EXPECT_EQ(watch.posted, watch.called);
}

}  // namespace

namespace {

void countRemoved(void* data, uint32_t eventId, uint32_t) {
    if (eventId == EVENT_DEV_REMOVED)
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Two threads meet here before each step of a round; cheaper than a new thread per round.
class Rendezvous {
  public:
    void meet() {
        std::unique_lock lock(mutex_);
        const uint64_t round = round_;
        if (++waiting_ == 2) {
            waiting_ = 0;
            ++round_;
            met_.notify_all();
            return;
        }
        met_.wait(lock, [&] { return round_ != round; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable met_;
    int waiting_ = 0;
    uint64_t round_ = 0;
};

TEST(EventChannelStress, AnUnplugRacingTheBuildOfADeviceAlwaysRemovesIt) {
    const int rounds = stressRounds(2000);
    ObjectRef<AbstractHardware> hardware;
    ObjectRef<TestDevice> device;
    std::atomic<int> removedEvents{0};
    Rendezvous rendezvous;
    withWatchdog("unplug racing a device's first reference", kHangLimit, [&] {
        std::thread builder([&] {
            for (int i = 0; i < rounds; ++i) {
                rendezvous.meet();
                auto* unowned = new TestDevice(hardware);
                unowned->setEventCallback(&countRemoved, &removedEvents);
                device = ObjectRef<TestDevice>(unowned);
                rendezvous.meet();
            }
        });
        for (int i = 0; i < rounds; ++i) {
            hardware = ObjectRef<AbstractHardware>(new Fakes::FakeOscilloscope(1));
            removedEvents = 0;
            rendezvous.meet();
            hardware->markRemoved();
            rendezvous.meet();
            EXPECT_TRUE(device->isRemoved()) << "round " << i;
            EXPECT_EQ(removedEvents.load(), 1) << "round " << i;
            device = nullptr;
        }
        builder.join();
    });
}

}  // namespace

namespace {

void countObjectEvent(void* data) {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// One object raises all the time; its handle number is closed and given to a quiet object again
// and again, each registering for the same notification under that number.
TEST(EventChannelStress, AReusedHandleNumberGetsNoEventOfTheObjectThatHadItBefore) {
    const int rounds = stressRounds(200000);
    EventListsScope lists;
    HandleTable& table = HandleTable::instance();
    EventList* dataReady = getEventList(kEventListObjectRemoved + 1);
    ObjectRef<EventObject> raising(new EventObject);
    ObjectRef<EventObject> quiet(new EventObject);
    std::atomic<int> toRaising{0};
    std::atomic<int> toQuiet{0};
    withWatchdog("handle reuse against events", kHangLimit, [&] {
        BusyRaisers raisers(*raising);
        for (int i = 0; i < rounds; ++i) {
            for (auto [object, delivered] : {std::pair(raising.get(), &toRaising), std::pair(quiet.get(), &toQuiet)}) {
                const uint32_t handle = table.acquire(object);
                dataReady->setCallback(handle, EventCallback{&countObjectEvent, delivered});
                bool freed = false;
                table.close(handle, freed, &dropObjectDeliveries);
            }
        }
    });
    EXPECT_GT(toRaising.load(), 0) << "the race was never run";
    EXPECT_EQ(toQuiet.load(), 0);
}

}  // namespace
