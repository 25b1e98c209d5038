/*
 * Checks when a `DelayedCallback` calls its function, and who keeps whom alive while it does. The
 * callback runs on a thread of its own, so test and callback take turns through events, and the
 * counters are atomic. Objects that die on either thread are followed by a `DeathWatch`, which
 * signals once the expected number is gone. The waits on events have no limit themselves, so every
 * test body runs under the watchdog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "base/delayedcallback.h"
#include "base/objectref.h"
#include "platform/eventhandle.h"
#include "refcount_probe.h"
#include "watchdog.h"

using namespace Marlix;
using refcount_test::Probe;

namespace {

struct Counter {
    std::atomic<int> calls{0};
    EventHandle called{false};
};

// Counts before it signals, so a test woken by the event already sees the call.
void countAndSignal(void* data) {
    auto* counter = static_cast<Counter*>(data);
    counter->calls.fetch_add(1);
    counter->called.set();
}

// Signals once the expected number of objects has been destroyed, on whatever thread that happens.
struct DeathWatch {
    explicit DeathWatch(int expectedDeaths) : expected(expectedDeaths) {}
    static void onDestroyed(void* data, AbstractRefCountObject*) noexcept {
        auto* watch = static_cast<DeathWatch*>(data);
        // Only the last death may touch the watch after counting: the test ends once it is signalled.
        const int expected = watch->expected;
        // `fetch_add` returns the count before the addition: with 500 expected, the death that
        // reads 499 is the one that signals.
        if (watch->deaths.fetch_add(1) + 1 == expected)
            watch->all.set();
    }
    const int expected;
    std::atomic<int> deaths{0};
    EventHandle all{false};
};

// The owner of a pending callback whose data is the owner itself, as an oscilloscope owns its
// software trigger time-out.
class Owner : public Probe {
  public:
    // The watch is told when this owner is destroyed, so it must outlive the owner.
    explicit Owner(DeathWatch& watch) { destroyCallbacks().add(&DeathWatch::onDestroyed, &watch); }
    // Owner and callback refer to each other: the owner holds the callback through this reference,
    // the callback holds the owner during the call.
    ObjectRef<DelayedCallback> pending;
    EventHandle entered{false};
    EventHandle proceed{false};
    EventHandle left{false};
};

}  // namespace

// Covers two ways out: an explicit cancel followed by the release, and a release alone. Neither
// may call the function or wait for the long delay to pass.
TEST(DelayedCallback, CancelledBeforeItsDeadlineItNeverRuns) {
    Counter counter;
    withWatchdog("cancel before the deadline", kHangLimit, [&] {
        ObjectRef<DelayedCallback> callback(new DelayedCallback(&countAndSignal, &counter, 3600));
        callback->cancel();
        callback = nullptr;
        ObjectRef<DelayedCallback> released(new DelayedCallback(&countAndSignal, &counter, 3600));
    });
    EXPECT_EQ(counter.calls, 0);
}

// Zero, negative and NaN delays count as already due. NaN needs its own case because every ordered
// comparison with it is false.
TEST(DelayedCallback, PastItsDeadlineItRunsExactlyOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double delay : {0.001, 0.0, -1.0, nan}) {
        SCOPED_TRACE(delay);
        Counter counter;
        withWatchdog("run after the deadline", kHangLimit, [&] {
            ObjectRef<DelayedCallback> callback(new DelayedCallback(&countAndSignal, &counter, delay));
            // Waits for the call first, since a cancel ahead of it could prevent it. Cancelling
            // after the call must neither hang nor cause a second one.
            EXPECT_EQ(counter.called.wait(-1), 1);
            callback->cancel();
        });
        EXPECT_EQ(counter.calls, 1);
    }
}

TEST(DelayedCallback, CancelFromAnotherThreadWaitsForARunningCallback) {
    struct Gate {
        EventHandle entered{false};
        EventHandle proceed{false};
        std::atomic<bool> finished{false};
    } gate;
    const DelayedCallback::Function blocking = [](void* data) {
        auto* g = static_cast<Gate*>(data);
        g->entered.set();
        g->proceed.wait(-1);
        g->finished = true;
    };
    bool finishedWhenCancelReturned = false;
    withWatchdog("cancel during the call", kHangLimit, [&] {
        ObjectRef<DelayedCallback> callback(new DelayedCallback(blocking, &gate, 0));
        // The call must be under way before the cancel; otherwise it might be prevented and
        // `finished` would stay false.
        ASSERT_EQ(gate.entered.wait(-1), 1);
        std::thread canceller([&] {
            callback->cancel();
            // Read directly after `cancel` returns, which is the moment in question. The plain
            // bool can be read by the test afterwards because `join` orders the two threads.
            finishedWhenCancelReturned = gate.finished;
        });
        gate.proceed.set();
        canceller.join();
    });
    EXPECT_TRUE(finishedWhenCancelReturned);
}

TEST(DelayedCallback, CountedDataThatIsNotAliveIsNotCalled) {
    std::atomic<int> destructions{0};
    auto* unowned = new Probe(&destructions);  // count 0: nothing may lock it
    const DelayedCallback::Function touch = [](void* data) { static_cast<Probe*>(data)->calls.fetch_add(1); };
    withWatchdog("unowned data", kHangLimit, [&] {
        ObjectRef<DelayedCallback> callback(new DelayedCallback(touch, unowned, 0));
        callback->cancel();  // waits for the thread, which found nothing to call
    });
    // The probe can still be read, since nobody ever held a reference whose release would destroy
    // it.
    EXPECT_EQ(unowned->calls, 0);
    { ObjectRef<Probe> owner(unowned); }
    // The one owner taken above destroys it exactly once, so the failed attempt to lock it left
    // its count unchanged.
    EXPECT_EQ(destructions, 1);
}

TEST(DelayedCallback, ReleasedFromInsideItsOwnCallbackItNeitherDeadlocksNorJoinsItself) {
    DeathWatch watch(1);
    const DelayedCallback::Function dropPending = [](void* data) {
        auto* owner = static_cast<Owner*>(data);
        // With a delay of 0 the callback may run before the test has stored it in `pending`.
        // Waiting here ensures that the exchange below finds the callback and drops it.
        owner->proceed.wait(-1);
        owner->pending.exchange(nullptr);  // the last reference to the running callback
        owner->calls.fetch_add(1);
        owner->left.set();
    };
    ObjectRef<Owner> owner(new Owner(watch));
    withWatchdog("release inside the callback", kHangLimit, [&] {
        owner->pending.exchange(ObjectRef<DelayedCallback>(new DelayedCallback(dropPending, owner.get(), 0)));
        owner->proceed.set();
        EXPECT_EQ(owner->left.wait(-1), 1);
        EXPECT_EQ(owner->calls, 1);
        // The callback was released on its own thread and must not have been put back.
        EXPECT_EQ(owner->pending.get(), nullptr);
        // The callback may still hold the owner: it dies on whichever thread lets go last.
        owner = nullptr;
        EXPECT_EQ(watch.all.wait(-1), 1);
    });
}

TEST(DelayedCallback, TheCallbackHoldsItsCountedDataThroughTheCall) {
    DeathWatch watch(1);
    const DelayedCallback::Function waitForRelease = [](void* data) {
        auto* owner = static_cast<Owner*>(data);
        owner->entered.set();
        owner->proceed.wait(-1);
        owner->calls.fetch_add(1);
    };
    withWatchdog("data released during the call", kHangLimit, [&] {
        ObjectRef<Owner> owner(new Owner(watch));
        // Stays usable after `owner` is cleared only because the running callback holds the
        // object, and that ends soon after `proceed` is set.
        Owner* raw = owner.get();
        owner->pending = ObjectRef<DelayedCallback>(new DelayedCallback(waitForRelease, raw, 0));
        ASSERT_EQ(raw->entered.wait(-1), 1);
        owner = nullptr;
        EXPECT_EQ(watch.deaths, 0) << "the running callback still holds its data";
        raw->proceed.set();
        // The owner now dies on the callback's thread and releases the callback from there.
        EXPECT_EQ(watch.all.wait(-1), 1);
    });
    EXPECT_EQ(watch.deaths, 1);
}

// Unlike the single case above, nothing orders the two threads. The callback may run before
// `pending` is filled; it then finds nothing to drop, and the owner releases the callback when it
// dies.
TEST(DelayedCallbackStress, ReleasedFromInsideItsOwnCallbackManyTimes) {
    constexpr int kRounds = 500;
    DeathWatch watch(kRounds);
    const DelayedCallback::Function dropOwnerAndPending = [](void* data) {
        auto* owner = static_cast<Owner*>(data);
        owner->pending.exchange(nullptr);
        owner->calls.fetch_add(1);
    };
    withWatchdog("repeated release inside the callback", kHangLimit, [&] {
        for (int i = 0; i < kRounds; ++i) {
            ObjectRef<Owner> owner(new Owner(watch));
            owner->pending.exchange(
                ObjectRef<DelayedCallback>(new DelayedCallback(dropOwnerAndPending, owner.get(), 0)));
            // Let go at once: whichever of this thread and the callback is last destroys the owner.
        }
        EXPECT_EQ(watch.all.wait(-1), 1);
    });
    // Only deaths are counted, not calls: an owner that dies before its callback can lock it is
    // never called, but it must still be destroyed once.
    EXPECT_EQ(watch.deaths, kRounds);
}
