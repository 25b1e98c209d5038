// The fakes stand in for instruments in the tests of the layers above, so they must behave as the
// hardware contract says: events reach the listeners in order, on the thread the fake was set up
// for, and a listener that has removed itself is never called again.
#include "fakes/fakegenerator.h"
#include "fakes/fakei2chost.h"
#include "fakes/fakeoscilloscope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

using namespace std::chrono_literals;

// One delivery as a listener saw it. The defaulted comparison covers sender, id, value and thread,
// so a single comparison of two vectors checks the order, the payload and the delivering thread
// together.
struct Event {
    AbstractHardware* sender;
    std::uint32_t id;
    std::uint32_t value;
    std::thread::id thread;
    bool operator==(const Event&) const = default;
};

// The mutex is needed because a fake with its own event thread calls back there while the test
// reads here. The fake is handed a bare pointer to the recorder, so the recorder has to stay alive
// until its listener has been removed.
struct EventRecorder {
    std::mutex mutex;
    std::vector<Event> events;

    static void callback(void* data, AbstractHardware* sender, std::uint32_t id, std::uint32_t value) {
        auto* self = static_cast<EventRecorder*>(data);
        std::lock_guard lock(self->mutex);
        self->events.push_back({sender, id, value, std::this_thread::get_id()});
    }
    // Each call builds the same pair of function and address, which is how a test can pass a fresh
    // listener() to removeListener and still name the one it added.
    HardwareListener listener() { return {callback, this}; }
    // Hands out a copy made under the lock, so the caller can compare it at leisure. Events that
    // arrive later are not in it, hence the waitForEvents() before each read.
    std::vector<Event> seen() {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Each TEST_P on this fixture runs once per delivery mode listed at the end of the file, so its
// expectations must hold for both.
class FakeDelivery : public testing::TestWithParam<EventDelivery> {
  protected:
    // The thread the listeners must be called on.
    static std::thread::id expectedThread(const FakeEventThread* eventThread) {
        // Without an event thread the listeners run inside the raising call, so the expected
        // thread is the caller's. This gives the right answer only when called from the thread
        // that raises the events.
        return eventThread != nullptr ? eventThread->id() : std::this_thread::get_id();
    }
};

TEST_P(FakeDelivery, OscilloscopeEventsReachEveryListener) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(2, GetParam()));
    EventRecorder first;
    EventRecorder second;
    scope->addListener(first.listener());
    scope->addListener(second.listener());

    scope->raiseDataReady();
    scope->raiseDataOverflow();
    scope->raiseTriggered();
    scope->raiseSafeGroundError(1);
    // With a separate event thread the raise calls can return before their events are delivered;
    // reading the recorders without this wait could find fewer than four.
    ASSERT_TRUE(scope->waitForEvents());

    AbstractHardware* sender = scope.get();
    const std::thread::id thread = expectedThread(scope->eventThread());
    // In the order raised. Only the safe ground error carries a value: the channel number 1 passed
    // to raiseSafeGroundError.
    const std::vector<Event> expected{
        {sender, kHardwareEventDataReady, 0, thread},
        {sender, kHardwareEventDataOverflow, 0, thread},
        {sender, kHardwareEventTriggered, 0, thread},
        {sender, kHardwareEventSafeGroundError, 1, thread},
    };
    EXPECT_EQ(first.seen(), expected);
    EXPECT_EQ(second.seen(), expected);
    scope->removeListener(first.listener());
    scope->removeListener(second.listener());
}

// Runs the same scripted events through a failing and then a successful start: the first must
// deliver nothing, the second both events in script order.
TEST_P(FakeDelivery, ScriptedEventsFollowASuccessfulStart) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(1, GetParam()));
    EventRecorder recorder;
    scope->addListener(recorder.listener());
    FakeOscilloscopeScript script = scope->script();
    script.eventsAfterStart = {kHardwareEventTriggered, kHardwareEventDataReady};
    script.startResult = false;
    scope->setScript(script);

    EXPECT_FALSE(scope->start(nullptr, false));
    // Waiting even though nothing should come keeps the emptiness check honest: a wrongly raised
    // event might otherwise still be queued when the recorder is read.
    ASSERT_TRUE(scope->waitForEvents());
    EXPECT_TRUE(recorder.seen().empty());

    script.startResult = true;
    // The script is changed in a local copy, so it has to be set again before the next start can
    // see the new result.
    scope->setScript(script);
    EXPECT_TRUE(scope->start(nullptr, true));
    ASSERT_TRUE(scope->waitForEvents());
    const std::vector<Event> events = recorder.seen();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, kHardwareEventTriggered);
    EXPECT_EQ(events[1].id, kHardwareEventDataReady);
    // The digit is the second argument of start, false as 0 and true as 1. The failed start is
    // logged as well.
    EXPECT_THAT(scope->log().calls(), testing::ElementsAre("start(0)", "start(1)"));
    scope->removeListener(recorder.listener());
}

TEST_P(FakeDelivery, GeneratorEventsReachEveryListener) {
    ObjectRef<FakeGenerator> generator(new FakeGenerator(GetParam()));
    EventRecorder recorder;
    generator->addListener(recorder.listener());

    generator->raiseBurstCompleted();
    // Three calls but two events: the first false is a change, the repeated false is not, and true
    // is a change again. Both events carry value 0, so the new state has to be read from
    // isControllable().
    generator->changeControllable(false);
    generator->changeControllable(false);
    generator->changeControllable(true);
    ASSERT_TRUE(generator->waitForEvents());

    AbstractHardware* sender = generator.get();
    const std::thread::id thread = expectedThread(generator->eventThread());
    EXPECT_EQ(recorder.seen(), (std::vector<Event>{
                                   {sender, kHardwareEventBurstCompleted, 0, thread},
                                   {sender, kHardwareEventControllableChanged, 0, thread},
                                   {sender, kHardwareEventControllableChanged, 0, thread},
                               }));
    EXPECT_TRUE(generator->isControllable());
    generator->removeListener(recorder.listener());
}

// A listener that stays inside its call until the test lets it go.
struct BlockingListener {
    std::mutex mutex;
    // Serves both directions, telling the test that a call has arrived and telling the call that
    // it may leave; each side waits with its own predicate.
    std::condition_variable changed;
    int calls = 0;
    bool open = false;

    static void callback(void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
        auto* self = static_cast<BlockingListener*>(data);
        std::unique_lock lock(self->mutex);
        ++self->calls;
        self->changed.notify_all();
        // Waiting releases the mutex, so the test can use the other methods while this call is
        // held. The limit of ten seconds lets a failing test end instead of hanging.
        self->changed.wait_until(lock, std::chrono::steady_clock::now() + 10s, [&] { return self->open; });
    }
    // The predicate looks at the counter, so a call that arrived before the wait began is noticed
    // too. Returns false if none comes within ten seconds.
    bool waitForCall() {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, std::chrono::steady_clock::now() + 10s, [&] { return calls > 0; });
    }
    void letGo() {
        {
            // Setting the flag under the lock closes the gap between a waiter testing its
            // predicate and going to sleep, in which the notification would be lost. The flag
            // stays set, so later calls return without blocking.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int callCount() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

TEST(FakeEvents, ListenerRemovedDuringDeliveryIsNeverCalledAfterwards) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(1, EventDelivery::ownThread));
    auto blocking = std::make_unique<BlockingListener>();
    EventRecorder later;
    scope->addListener({BlockingListener::callback, blocking.get()});
    scope->addListener(later.listener());

    scope->raiseDataReady();
    ASSERT_TRUE(blocking->waitForCall());
    scope->raiseTriggered();  // queued behind the call in flight

    // Removal has to run on another thread because it waits for the call in flight, which only
    // this thread can let go.
    auto removal = std::async(std::launch::async, [&] {
        return scope->removeListener({BlockingListener::callback, blocking.get()});
    });
    // Let the call go only once the removal has taken the listener out and waits for it: a thread
    // started late would otherwise remove it only after the queued event had reached it lawfully.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Two listeners were added, so a count of 1 means the blocking one is out and only the
    // recorder is left.
    while (scope->listenerCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(scope->listenerCount(), 1u);
    EXPECT_EQ(removal.wait_for(100ms), std::future_status::timeout);  // the call is still running
    blocking->letGo();
    ASSERT_EQ(removal.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(removal.get());
    // Still the one call: the triggered event queued before the removal must skip this listener.
    EXPECT_EQ(blocking->callCount(), 1);
    blocking.reset();  // a later call would now touch freed memory

    scope->raiseDataReady();
    ASSERT_TRUE(scope->waitForEvents());
    const std::vector<Event> events = later.seen();
    // Data ready, triggered, data ready: the recorder misses nothing while the other listener is
    // being removed, and index 1 is the event that was queued.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].id, kHardwareEventTriggered);
    scope->removeListener(later.listener());
}

// Repeats add and remove 300 times against a steady flow of events, so that removals fall at many
// different moments of a delivery.
TEST(FakeEvents, ListenersComingAndGoingWhileEventsFlow) {
    struct Listener {
        std::atomic<bool> removed{false};
        std::atomic<int>* lateCalls = nullptr;
        static void callback(void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
            auto* self = static_cast<Listener*>(data);
            std::this_thread::sleep_for(20us);  // widens the window for a late call
            if (self->removed.load()) {
                self->lateCalls->fetch_add(1);
            }
        }
    };
    ObjectRef<FakeGenerator> generator(new FakeGenerator(EventDelivery::ownThread));
    std::atomic<int> lateCalls{0};
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop.load()) {
            generator->raiseBurstCompleted();
            // Waiting after each event keeps the queue from growing faster than the slow listeners
            // can empty it.
            generator->waitForEvents();
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto listener = std::make_unique<Listener>();
        listener->lateCalls = &lateCalls;
        generator->addListener({Listener::callback, listener.get()});
        std::this_thread::yield();
        generator->removeListener({Listener::callback, listener.get()});
        // Set only after removeListener has returned, so a callback that finds it true was still
        // running when it should have finished.
        listener->removed.store(true);
        listener.reset();
    }
    stop.store(true);
    // The raiser uses the generator and the stop flag by reference, so it must end before they go
    // out of scope and before the counter is judged.
    raiser.join();
    EXPECT_EQ(lateCalls.load(), 0);
}

// Holds the only reference to the scope and drops it from inside a delivery; the destroy callback
// then reports the thread on which the object went away.
struct LastOwner {
    ObjectRef<FakeOscilloscope> scope;
    std::promise<std::thread::id> destroyedOn;

    static void dropOnEvent(void* data, AbstractHardware*, std::uint32_t, std::uint32_t) {
        static_cast<LastOwner*>(data)->scope = nullptr;
    }
    static void destroyed(void* data, AbstractRefCountObject*) {
        static_cast<LastOwner*>(data)->destroyedOn.set_value(std::this_thread::get_id());
    }
};

TEST(FakeEvents, LastReferenceMayGoInsideAListenerOnTheEventThread) {
    LastOwner owner;
    owner.scope = ObjectRef<FakeOscilloscope>(new FakeOscilloscope(1, EventDelivery::ownThread));
    // Read in advance, because the scope is gone once the event has been handled.
    const std::thread::id eventThread = owner.scope->eventThread()->id();
    owner.scope->addListener({LastOwner::dropOnEvent, &owner});
    owner.scope->destroyCallbacks().add(LastOwner::destroyed, &owner);
    std::future<std::thread::id> destroyedOn = owner.destroyedOn.get_future();

    owner.scope->raiseDataReady();
    ASSERT_EQ(destroyedOn.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(destroyedOn.get(), eventThread);
}

TEST(FakeLogs, OscilloscopeAnswersFromItsScript) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(2));
    FakeOscilloscopeScript script = scope->script();
    // Low byte first, these are the values 1, 2 and 3.
    script.channels[0].samples = {1, 0, 2, 0, 3, 0};  // three 16-bit samples
    script.channels[1].rawType = 10;
    script.channels[1].rawValueMax = 99;
    script.validPreSampleCount = 7;
    script.triggeredInputs = {3};
    script.connectionTest = {2, 1};
    scope->setScript(script);

    std::uint16_t first[4] = {};
    void* buffers[2] = {first, nullptr};
    // Reading starts at sample 1 and asks for 4, but only 3 - 1 = 2 are left, so 2 is returned and
    // the rest of the buffer keeps its zeros. The null entry leaves channel 1 out.
    EXPECT_EQ(scope->getData(buffers, 2, 1, 4), 2u);
    EXPECT_THAT(first, testing::ElementsAre(2, 3, 0, 0));
    EXPECT_EQ(scope->getDataRawType(1), 10u);
    EXPECT_EQ(scope->getDataRawValueMax(1), 99u);
    EXPECT_EQ(scope->getDataRawValueMax(5), 0u);  // no such channel
    EXPECT_EQ(scope->getValidPreSampleCount(), 7u);
    EXPECT_TRUE(scope->isTriggerInputTriggered(3));
    EXPECT_FALSE(scope->isTriggerInputTriggered(4));
    const Common::Buffer<MlTriState_t>& test = scope->getConnectionTestData();
    ASSERT_EQ(test.count(), 2u);
    EXPECT_EQ(test[0], 2u);
    // The list is exact, so it also shows that the raw type and raw value queries leave no entry.
    EXPECT_THAT(
        scope->log().calls(),
        testing::ElementsAre("getData(2,1,4)", "getValidPreSampleCount()", "isTriggerInputTriggered(3)",
                             "isTriggerInputTriggered(4)", "getConnectionTestData()"));
}

TEST(FakeLogs, GeneratorLogsHooksAndThrowsScriptedStartFailure) {
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    generator->onAmplitudeChanged(nullptr);
    generator->onTriggerOutputChanged(4, nullptr);
    FakeGeneratorScript script;
    script.startFailure = "no clock";
    script.status = 1;
    generator->setScript(script);
    // The log below still holds "start()", so the call is recorded even though it throws.
    EXPECT_THROW(generator->start(nullptr), std::runtime_error);
    EXPECT_EQ(generator->getStatus(), 1u);
    EXPECT_THAT(
        generator->log().calls(),
        testing::ElementsAre("onAmplitudeChanged()", "onTriggerOutputChanged(4)", "start()", "getStatus()"));
}

// The front object hands over the address of its block, or of a temporary copy it frees right after
// the call: what the fakes report must be what was passed, not whatever that memory holds later.
TEST(FakeLogs, SettingsReadAfterTheCallersBlockIsGone) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(2));
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    {
        auto block = std::make_unique<OscilloscopeSettings>();
        block->recordLength = 5000;
        block->sampleFrequency = 1e6;
        block->triggerTimeOut = -1.0;
        ASSERT_TRUE(scope->start(block.get(), true));
    }
    {
        GeneratorSettings block;
        block.frequency[0] = 1000.0;
        block.amplitude = 2.5;
        generator->start(&block);
        // The block is altered between the two calls; the fake must report 4.0 from the second,
        // along with the frequency that was in the same block.
        block.amplitude = 4.0;
        generator->onAmplitudeChanged(&block);
    }
    const std::optional<OscilloscopeSettings> started = scope->lastSettings();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->recordLength, 5000u);
    EXPECT_EQ(started->sampleFrequency, 1e6);
    EXPECT_EQ(started->triggerTimeOut, -1.0);
    const std::optional<GeneratorSettings> changed = generator->lastSettings();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->amplitude, 4.0);
    EXPECT_EQ(changed->frequency[0], 1000.0);

    // A null block clears the stored settings rather than leaving those of the previous call.
    generator->onOffsetChanged(nullptr);
    EXPECT_FALSE(generator->lastSettings());
}

TEST(FakeLogs, CombiDetectBelongsToTheOscilloscope) {
    struct Lines : AbstractCombiDetect {
        explicit Lines(bool* destroyed) : destroyed(destroyed) {}
        ~Lines() override { *destroyed = true; }
        bool senseLine(std::uint32_t) override { return false; }
        void setChainEnd(bool) override {}
        void driveLine(std::uint32_t, bool) override {}
        bool* destroyed;
    };
    bool destroyed = false;
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(1));
    EXPECT_EQ(scope->getCombiDetect(), nullptr);
    auto lines = std::make_unique<Lines>(&destroyed);
    // Taken before the move, which leaves the unique_ptr empty.
    AbstractCombiDetect* raw = lines.get();
    scope->useCombiDetect(std::move(lines));
    EXPECT_EQ(scope->getCombiDetect(), raw);
    // Drops the only reference; the scope's destruction must take the line object with it, which
    // its destructor reports through the flag.
    scope = nullptr;
    EXPECT_TRUE(destroyed);
}

INSTANTIATE_TEST_SUITE_P(BothWays, FakeDelivery,
                         testing::Values(EventDelivery::synchronous, EventDelivery::ownThread),
                         [](const testing::TestParamInfo<EventDelivery>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite.
                             return info.param == EventDelivery::synchronous ? std::string("Synchronous")
                                                                             : std::string("OwnThread");
                         });

}  // namespace
