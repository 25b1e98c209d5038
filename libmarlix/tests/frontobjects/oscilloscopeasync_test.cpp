/*
 * Runs the oscilloscope's background fetch against fake hardware and checks how it ends:
 * completed, empty, cancelled or continued from its own callback. A start hands buffers to a
 * worker, which fills them and then raises one completion event; the event value is 0 when all
 * samples came and 1 when none did. GatedScope holds the worker inside a fetch so the busy state
 * can be tested, and Handler calls back into the oscilloscope from the event. Buffers and Handler
 * objects live on the test's stack, so they must outlast the fetch that uses them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "frontobjects/datafixture.h"
#include "watchdog.h"

using namespace scope_test;
using namespace std::chrono_literals;

namespace {

// getData waits at a gate, so a test can act while a fetch is busy. The gate gives way on its own
// after a second: a cancel waits for the worker, and nothing outside can see that it has been asked.
class GatedScope : public StartRecordingScope {
  public:
    using StartRecordingScope::StartRecordingScope;
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override {
        {
            // The lock covers only the gate and is gone before the base class copies samples. The
            // result of the wait is ignored, so after a timeout the fetch goes on with open_ still
            // false.
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, 1s, [&] { return open_; });
        }
        return StartRecordingScope::getData(buffers, bufferCount, start, count);
    }
    // The predicate also covers a fetch that reached the gate before this call. entered_ is never
    // reset, so it tells only about the first fetch.
    bool waitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return entered_; });
    }
    // The gate stays open from here on, so later fetches pass without waiting.
    void openGate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    // Guards entered_ and open_. One condition variable serves waiters for both flags, hence
    // notify_all.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class ScopeAsync : public DataFixture {
  protected:
    template <class Hardware = StartRecordingScope>
    void openWithRecord() {
        openBlock<Hardware>(64, 0.0);
        std::vector<std::uint16_t> codes(64, 0x8000);
        // One sample off the zero code 0x8000 shows whether real data arrived: 0xC000 lies 0x4000
        // above zero, about half of the positive range.
        codes[3] = 0xC000;
        FakeChannelData data;
        data.samples = bytesOf(codes);
        record(0, data);
    }
    // The worker writes straight into the memory of values, so the vector must not be resized or
    // destroyed until the fetch has completed or been cancelled.
    bool start(std::vector<float>& values) {
        void* buffers[] = {values.data()};
        return scope->startGetDataAsync(false, buffers, 1, 0, 64);
    }
};

TEST_F(ScopeAsync, DeliversLikeTheSynchronousFetch) {
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "scaled");
        openWithRecord();
        // Keeps the range at 4 V, which the expected value below is computed from; with auto
        // ranging on, a fetch may move it.
        channel(0).setAutoRanging(false);
        measure();
        std::vector<std::uint16_t> codes(64);
        std::vector<float> values(64);
        void* buffers[] = {raw ? static_cast<void*>(codes.data()) : static_cast<void*>(values.data())};
        ASSERT_TRUE(scope->startGetDataAsync(raw, buffers, 1, 0, 64));
        // Events add up over both passes, so the raw pass, which runs second, waits for the second
        // one.
        ASSERT_TRUE(raised.waitFor(EVENT_SCP_GET_DATA_ASYNC_COMPLETED, raw ? 2 : 1));
        EXPECT_EQ(raised.values(EVENT_SCP_GET_DATA_ASYNC_COMPLETED).back(), 0u) << "all samples came";
        EXPECT_TRUE(scope->isGetDataAsyncCompleted());
        EXPECT_FALSE(scope->cancelGetDataAsync());
        if (raw) {
            EXPECT_EQ(codes[3], 0xC000);
        } else {
            // 0xC000 - 0x8000 = 0x4000, so 4.0 * 16384 / 32767 gives about 2.00006 V.
            EXPECT_FLOAT_EQ(values[3], 4.0f * 0x4000 / 0x7FFF);
        }
        EXPECT_EQ(dataReadyCount(), 0u);
        scope->setEventCallback(nullptr, nullptr);
    }
}

TEST_F(ScopeAsync, BeforeAnyDataCompletesWithNothing) {
    openWithRecord();
    // No measure() call comes first, so there is nothing to fetch. The start still succeeds and
    // the event still comes, and the -1 filling shows that the buffer was left alone.
    std::vector<float> values(64, -1.0f);
    ASSERT_TRUE(start(values));
    ASSERT_TRUE(raised.waitFor(EVENT_SCP_GET_DATA_ASYNC_COMPLETED, 1));
    EXPECT_EQ(raised.values(EVENT_SCP_GET_DATA_ASYNC_COMPLETED), std::vector<std::uint32_t>{1});
    EXPECT_TRUE(scope->isGetDataAsyncCompleted());
    EXPECT_EQ(values, std::vector<float>(64, -1.0f));
}

TEST_F(ScopeAsync, BusyRefusesAStartAndCancels) {
    // Cancel waits for the worker, so a deadlock between the two would hang the run without the
    // watchdog.
    withWatchdog("busy asynchronous fetch", kHangLimit, [&] {
        openWithRecord<GatedScope>();
        measure();
        auto& gated = static_cast<GatedScope&>(*hardware);
        std::vector<float> first(64);
        std::vector<float> second(64);
        ASSERT_TRUE(start(first));
        // Without this wait the calls below could run before the worker is inside the fetch, and
        // the busy state would not be what is tested.
        ASSERT_TRUE(gated.waitEntered());
        EXPECT_FALSE(start(second));
        EXPECT_FALSE(scope->isGetDataAsyncCompleted());
        // Blocks until the gate times out, since the gate is still closed. The cancelled fetch
        // then counts as not completed and raises no event.
        EXPECT_TRUE(scope->cancelGetDataAsync());
        EXPECT_FALSE(scope->cancelGetDataAsync()) << "no longer busy";
        EXPECT_FALSE(scope->isGetDataAsyncCompleted());
        EXPECT_EQ(raised.count(EVENT_SCP_GET_DATA_ASYNC_COMPLETED), 0u);

        gated.openGate();
        ASSERT_TRUE(start(second)) << "a new start after the cancel";
        ASSERT_TRUE(raised.waitFor(EVENT_SCP_GET_DATA_ASYNC_COMPLETED, 1));
        EXPECT_EQ(raised.values(EVENT_SCP_GET_DATA_ASYNC_COMPLETED), std::vector<std::uint32_t>{1})
            << "the cancelled fetch took the only count";
    });
}

// A completion handler runs on the worker and may start the next fetch, cancel, or drop the last
// reference to the oscilloscope.
struct Handler {
    // Points at the test's own reference instead of holding another one; a second reference would
    // keep the oscilloscope alive in release().
    ObjectRef<Oscilloscope>* scope = nullptr;
    std::vector<float> values = std::vector<float>(64);
    // Set by the test before the first start and then changed only in the callback, so it is used
    // without the mutex.
    int restartsLeft = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> startResults;
    std::vector<bool> cancelResults;
    std::vector<bool> completedResults;
    int completions = 0;

    bool start() {
        void* buffers[] = {values.data()};
        return (*scope)->startGetDataAsync(false, buffers, 1, 0, 64);
    }
    bool waitCompletions(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return completions >= n; });
    }
    // Each handler calls this last, because the test may move on and destroy the Handler once the
    // count is reached.
    void completed() {
        std::lock_guard lock(mutex);
        ++completions;
        changed.notify_all();
    }

    static void restart(void* data, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<Handler*>(data);
        if (eventId != EVENT_SCP_GET_DATA_ASYNC_COMPLETED) {
            return;
        }
        if (self->restartsLeft > 0) {
            --self->restartsLeft;
            const bool started = self->start();
            // This lock must end with the block: completed() takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(self->mutex);
            self->startResults.push_back(started);
        }
        self->completed();
    }
    static void cancel(void* data, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<Handler*>(data);
        if (eventId != EVENT_SCP_GET_DATA_ASYNC_COMPLETED) {
            return;
        }
        // On the worker itself a cancel must not wait for the worker to finish. The fetch already
        // counts as completed here, so false is expected.
        const bool cancelled = (*self->scope)->cancelGetDataAsync();
        const bool completed = (*self->scope)->isGetDataAsyncCompleted();
        {
            std::lock_guard lock(self->mutex);
            self->cancelResults.push_back(cancelled);
            self->completedResults.push_back(completed);
        }
        self->completed();
    }
    static void release(void* data, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<Handler*>(data);
        if (eventId == EVENT_SCP_GET_DATA_ASYNC_COMPLETED) {
            // The returned reference dies at the end of this statement, so the last reference is
            // dropped on the oscilloscope's own worker. Only the Handler may be touched
            // afterwards.
            self->scope->exchange(nullptr);
            self->completed();
        }
    }
};

TEST_F(ScopeAsync, CompletionHandlerStartsCancelsOrReleases) {
    withWatchdog("completion handler that starts the next fetch", kHangLimit, [&] {
        openWithRecord();
        Handler handler;
        handler.scope = &scope;
        handler.restartsLeft = 5;
        scope->setEventCallback(&Handler::restart, &handler);
        ASSERT_TRUE(handler.start());
        // The first fetch plus five restarts make six completions; the sixth finds restartsLeft at
        // 0 and only counts.
        ASSERT_TRUE(handler.waitCompletions(6));
        scope->setEventCallback(nullptr, nullptr);
        EXPECT_EQ(handler.startResults, std::vector<bool>(5, true));
    });

    withWatchdog("completion handler that cancels", kHangLimit, [&] {
        openWithRecord();
        Handler handler;
        handler.scope = &scope;
        scope->setEventCallback(&Handler::cancel, &handler);
        ASSERT_TRUE(handler.start());
        ASSERT_TRUE(handler.waitCompletions(1));
        scope->setEventCallback(nullptr, nullptr);
        EXPECT_EQ(handler.cancelResults, std::vector<bool>{false});
        EXPECT_EQ(handler.completedResults, std::vector<bool>{true});
    });

    withWatchdog("completion handler that releases the last reference", kHangLimit, [&] {
        openWithRecord();
        Handler handler;
        // Takes the reference out of the fixture, so that held is the last one and the handler can
        // empty it.
        ObjectRef<Oscilloscope> held = scope.exchange(nullptr);
        handler.scope = &held;
        WeakObjectRef<Oscilloscope> watch(held.get());
        held->setEventCallback(&Handler::release, &handler);
        ASSERT_TRUE(handler.start());
        ASSERT_TRUE(handler.waitCompletions(1));
        // The completion is signalled from inside the callback, so the object may go away a little
        // later. The watchdog bounds this loop.
        while (!watch.expired()) {
            std::this_thread::sleep_for(5ms);
        }
    });
}

}  // namespace
