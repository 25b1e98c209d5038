/*
 * Runs fetches, cancels and completion handlers of one oscilloscope object from several threads
 * while the fake delivers its events on a thread of its own. The order of events differs from run
 * to run, so the tests check balances that must hold in any order, such as counts taken plus
 * counts left against events raised. Totals are read after the threads are joined and
 * waitForEvents() has returned, since events may still be under way before that. Each test body
 * runs under withWatchdog with kHangLimit, because a mistake in locking or joining tends to show
 * as a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "frontobjects/datafixture.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace scope_test;
using namespace std::chrono_literals;

namespace {

// Record length and request length alike, so a fetch yields either 16 samples or 0 and nothing
// between.
constexpr std::uint64_t kRecord = 16;

FakeChannelData fullRecord() {
    FakeChannelData data;
    data.samples = bytesOf(std::vector<std::uint16_t>(kRecord, 0x9000));
    return data;
}

class ScopeDataRace : public DataFixture {};

// Every fetch that takes a count delivers the whole record, so the counts taken are the fetches
// that delivered.
TEST_F(ScopeDataRace, StreamingCountsVersusFetches) {
    withWatchdog("streaming counts versus fetches", kHangLimit, [&] {
        openBlock(kRecord, 0.0, EventDelivery::ownThread);
        scope->setMeasureMode(kMeasureModeStream);
        // Set again after the change of mode and then asserted, because the loops below take a
        // result of kRecord as the sign that a count was used.
        scope->setRecordLength(kRecord);
        ASSERT_EQ(scope->getRecordLength(), kRecord);
        record(0, fullRecord());
        record(1, fullRecord());
        scope->startMeasurement();

        const int added = stressRounds(2000);
        std::atomic<bool> adding{true};
        std::atomic<std::uint64_t> taken{0};
        // Both threads run this with buffers of their own, so they compete for counts and not for
        // memory. A failed ASSERT leaves just this lambda and so ends only the thread it failed
        // on.
        const auto fetchLoop = [&] {
            std::vector<float> values(kRecord);
            float* buffers[] = {values.data()};
            while (adding.load()) {
                const std::uint64_t got = scope->getDataIfReady(buffers, 1, 0, kRecord);
                ASSERT_TRUE(got == 0 || got == kRecord) << got;
                taken.fetch_add(got == kRecord ? 1 : 0);
            }
        };
        std::thread a(fetchLoop);
        std::thread b(fetchLoop);
        // A third consumer takes counts through the asynchronous path, with raw codes from channel
        // 1. It waits for each completion before it starts again, so its buffer has one fetch at a
        // time and no start may be refused.
        std::thread asyncLoop([&] {
            std::vector<std::uint16_t> codes(kRecord);
            void* buffers[] = {nullptr, codes.data()};
            std::size_t completions = 0;
            while (adding.load()) {
                ASSERT_TRUE(scope->startGetDataAsync(true, buffers, 2, 0, kRecord));
                // Waits for the n-th completion in total, so an event from an earlier pass cannot
                // satisfy it.
                ASSERT_TRUE(raised.waitFor(EVENT_SCP_GET_DATA_ASYNC_COMPLETED, ++completions));
                // Value 0 marks a fetch that delivered and so used a count. The last value belongs
                // to this pass, as no other asynchronous fetch runs in this test.
                taken.fetch_add(raised.values(EVENT_SCP_GET_DATA_ASYNC_COMPLETED).back() == 0 ? 1 : 0);
            }
        });
        for (int i = 0; i < added; ++i) {
            hardware->raiseDataReady();
        }
        // All events must have arrived before the loops are told to stop; an event still on its
        // way would be missing from the sum below.
        ASSERT_TRUE(hardware->waitForEvents());
        adding.store(false);
        a.join();
        b.join();
        asyncLoop.join();
        // Each event adds one count, which is either taken or still waiting: with 2000 events and
        // 1990 taken, 10 must remain. A count lost or handed out twice breaks the equation.
        EXPECT_EQ(taken.load() + dataReadyCount(), static_cast<std::uint64_t>(added));
        EXPECT_TRUE(scope->stop());
    });
}

TEST_F(ScopeDataRace, ConnectionTestDataOnce) {
    withWatchdog("connection-test data once", kHangLimit, [&] {
        open(EventDelivery::ownThread);
        script([](FakeOscilloscopeScript& s) { s.connectionTest = {2, 0}; });
        for (int round = 0; round < stressRounds(300); ++round) {
            scope->startConnectionTest();
            hardware->raiseDataReady();
            // Completion is settled before the two threads start, so the race is purely about who
            // gets the results.
            ASSERT_TRUE(hardware->waitForEvents());
            ASSERT_TRUE(scope->isConnectionTestCompleted());
            std::atomic<int> handedOut{0};
            const auto ask = [&] {
                const Common::Buffer<MlTriState_t>& results = scope->getConnectionTestData();
                if (results.count() != 0) {
                    handedOut.fetch_add(1);
                    EXPECT_EQ(results[0], 2u);
                }
            };
            std::thread a(ask);
            std::thread b(ask);
            a.join();
            b.join();
            // 0 would mean the results were lost, 2 that both threads received them.
            ASSERT_EQ(handedOut.load(), 1) << round;
        }
    });
}

class ScopeAsyncRace : public DataFixture {};

// Each start ends in a completion event or in a cancel that returned true; a worker joined twice
// or never would throw or end the process.
TEST_F(ScopeAsyncRace, StartCancelComplete) {
    withWatchdog("start, cancel and complete", kHangLimit, [&] {
        openBlock(kRecord, 0.0, EventDelivery::ownThread);
        record(0, fullRecord());
        std::atomic<int> starts{0};
        std::atomic<int> cancels{0};
        std::vector<float> values(kRecord);
        void* untyped[] = {values.data()};
        for (int round = 0; round < stressRounds(300); ++round) {
            // Rounds 0, 3, 6 and so on bring a new measurement; the others let starts and cancels
            // meet without one.
            if (round % 3 == 0) {
                scope->startMeasurement();
                hardware->raiseDataReady();
            }
            // The two threads act in opposite order, so a cancel can hit the fetch the other
            // thread has just started.
            const auto starter = [&] {
                starts.fetch_add(scope->startGetDataAsync(false, untyped, 1, 0, kRecord) ? 1 : 0);
                cancels.fetch_add(scope->cancelGetDataAsync() ? 1 : 0);
            };
            const auto other = [&] {
                scope->isGetDataAsyncCompleted();
                cancels.fetch_add(scope->cancelGetDataAsync() ? 1 : 0);
                starts.fetch_add(scope->startGetDataAsync(false, untyped, 1, 0, kRecord) ? 1 : 0);
                scope->isGetDataAsyncCompleted();
            };
            std::thread a(starter);
            std::thread b(other);
            a.join();
            b.join();
            // Quiet before the next round: the buffers are shared.
            cancels.fetch_add(scope->cancelGetDataAsync() ? 1 : 0);
            // The last start may have outlived both threads' cancels, hence the cancel above and
            // this wait before `values` is used again.
            ASSERT_TRUE(hardware->waitForEvents());
            scope->stop();
        }
        const std::size_t completions = raised.count(EVENT_SCP_GET_DATA_ASYNC_COMPLETED);
        // No start may complete twice. The lower bound below demands an end for each start: 5
        // starts with 3 completions need at least 2 successful cancels. It is no equality, so a
        // fetch may count on both sides.
        EXPECT_LE(completions, static_cast<std::size_t>(starts.load()));
        EXPECT_GE(completions + static_cast<std::size_t>(cancels.load()), static_cast<std::size_t>(starts.load()));
        scope->setEventCallback(nullptr, nullptr);
        // Released inside the watched block, so a hang during destruction is caught too.
        scope = nullptr;
    });
}

// The handlers of the asynchronous fetch while the fake delivers its data on its own thread.
struct RaceHandler {
    ObjectRef<Oscilloscope> scope;
    std::vector<float> values = std::vector<float>(kRecord);
    enum class Action { restart, cancel, release } action = Action::restart;
    // Three restarts after the first start make the four completions the test waits for.
    std::atomic<int> restartsLeft{3};
    std::atomic<int> refusedStarts{0};
    std::atomic<int> completions{0};

    bool start() {
        void* buffers[] = {values.data()};
        return scope->startGetDataAsync(false, buffers, 1, 0, kRecord);
    }
    // Registered with the handler itself as `data`. Other events, data-ready among them, are
    // ignored.
    static void onEvent(void* data, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<RaceHandler*>(data);
        if (eventId != EVENT_SCP_GET_DATA_ASYNC_COMPLETED) {
            return;
        }
        switch (self->action) {
            case Action::restart:
                // fetch_sub returns the value before the decrement, so 3, 2 and 1 restart and 0
                // does not; the && then skips start().
                if (self->restartsLeft.fetch_sub(1) > 0 && !self->start()) {
                    self->refusedStarts.fetch_add(1);
                }
                break;
            case Action::cancel:
                // Cancels from within the completion of the very fetch, where waiting for that
                // fetch to end would block for good.
                self->scope->cancelGetDataAsync();
                self->scope->isGetDataAsyncCompleted();
                break;
            case Action::release:
                // Gives up the handler's reference while the scope's own callback is still
                // running.
                self->scope.exchange(nullptr);
                break;
        }
        // Counted after the action, because the test thread goes on to touch `scope` once it sees
        // the expected number.
        self->completions.fetch_add(1);
    }
};

TEST_F(ScopeAsyncRace, HandlerRestartsCancelsReleases) {
    withWatchdog("completion handlers with the fake on its own thread", kHangLimit, [&] {
        for (int round = 0; round < stressRounds(100); ++round) {
            for (const auto action :
                 {RaceHandler::Action::restart, RaceHandler::Action::cancel, RaceHandler::Action::release}) {
                openBlock(kRecord, 0.0, EventDelivery::ownThread);
                record(0, fullRecord());
                RaceHandler handler;
                handler.action = action;
                // Moves the reference out of the fixture, so that the release in the handler is
                // not undone by a second owner there.
                handler.scope = scope.exchange(nullptr);
                WeakObjectRef<Oscilloscope> watch(handler.scope.get());
                handler.scope->setEventCallback(&RaceHandler::onEvent, &handler);
                handler.scope->startMeasurement();
                hardware->raiseDataReady();  // races the first fetch
                ASSERT_TRUE(handler.start());
                const int expected = action == RaceHandler::Action::restart ? 4 : 1;
                while (handler.completions.load() < expected) {
                    std::this_thread::sleep_for(1ms);
                }
                ASSERT_TRUE(hardware->waitForEvents());
                // Empty in the release case, where the handler has already let go.
                if (handler.scope) {
                    handler.scope->setEventCallback(nullptr, nullptr);
                    handler.scope = nullptr;
                }
                // The handler lives on this loop's stack and is the callback's data, so the scope
                // must be gone before the round ends.
                while (!watch.expired()) {
                    std::this_thread::sleep_for(1ms);
                }
                ASSERT_EQ(handler.refusedStarts.load(), 0) << round;
            }
        }
    });
}

}  // namespace
