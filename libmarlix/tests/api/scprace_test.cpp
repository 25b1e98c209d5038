// Measurements and asynchronous fetches raced against polling, cancelling and closing, with the
// fake completing measurements on its own event thread.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "scopefunctions.h"
#include "stressrounds.h"
#include "watchdog.h"

using namespace api_test;

namespace {

constexpr uint32_t kRaceBlock = 2;
constexpr uint64_t kRaceRecord = 1000;
// Both buffers of an asynchronous round start out filled with this value, so that a write by the
// fetch shows as a difference. The comparison is exact, which works because the same float
// constant is stored and compared.
constexpr float kUntouched = -12345.0f;

// Waits up to 10 seconds. poll gives 0 on a timeout and -1 on an error, so both come out as false.
// It consumes nothing, and the caller still has to take the signal itself.
bool becomesReadable(int descriptor) {
    pollfd ready{descriptor, POLLIN, 0};
    return ::poll(&ready, 1, 10000) == 1;
}

class ScpRace : public ScopeTest {
  protected:
    Marlix::Fakes::EventDelivery delivery() const override { return Marlix::Fakes::EventDelivery::ownThread; }
    void prepare(Marlix::Fakes::FakeOscilloscope& fake) override { completeEveryStart(fake, kRaceRecord); }
    void SetUp() override {
        ScopeTest::SetUp();
        // Each setter must hand back the very value asked for. The races count on it: a fetch is
        // held complete only if it returns kRaceRecord samples.
        ASSERT_EQ(ScpSetMeasureMode(scope_, kRaceBlock), kRaceBlock);
        ASSERT_EQ(ScpSetRecordLength(scope_, kRaceRecord), kRaceRecord);
    }
};

TEST_F(ScpRace, MeasureLoop) {
    const int rounds = stressRounds(40);
    device_test::CallerEventFd dataReady;
    device_test::CallerSocket window;
    ScpSetEventDataReady(scope_, dataReady.event());
    ScpSetMessageDataReady(scope_, window.window(), 11, 22);
    std::atomic<bool> polling{true};
    std::thread poller([&] {
        // Hammers the same handle with status queries for the whole run, so that they overlap
        // starts, completions and fetches of the other thread.
        while (polling) {
            ScpIsRunning(scope_);
            ScpIsDataReady(scope_);
        }
    });
    int fetched = 0;
    std::vector<float> first(kRaceRecord);
    std::vector<float> second(kRaceRecord);
    // A failing ASSERT returns from this lambda only, so the poller is still stopped and joined
    // below. Destroying a thread that is still joinable would end the process.
    withWatchdog("measure loop", std::chrono::seconds(120), [&] {
        for (int round = 0; round < rounds; ++round) {
            ASSERT_EQ(ScpStart(scope_), 1) << LibGetLastStatus();
            ASSERT_TRUE(becomesReadable(dataReady.event()));
            EXPECT_EQ(dataReady.take(), 1u);
            if (ScpGetData2Ch(scope_, first.data(), second.data(), 0, kRaceRecord) == kRaceRecord)
                ++fetched;
            // A record can be fetched once: the same request straight after a successful fetch
            // must give 0 samples.
            EXPECT_EQ(ScpGetData2Ch(scope_, first.data(), second.data(), 0, kRaceRecord), 0u);
        }
    });
    polling = false;
    poller.join();
    EXPECT_EQ(fetched, rounds);
    // The messages queue up during the loop and are counted only here: one for each start,
    // carrying the two registered values, and then none.
    for (int round = 0; round < rounds; ++round) {
        const auto record = window.next();
        ASSERT_TRUE(record) << "round " << round;
        EXPECT_EQ(record->message, WM_SCP_DATA_READY);
        EXPECT_EQ(record->wParam, 11u);
        EXPECT_EQ(record->lParam, 22u);
    }
    EXPECT_FALSE(window.next(50));
    // Both registrations are withdrawn before the local event descriptor and socket they refer to
    // are destroyed.
    ScpSetEventDataReady(scope_, 0);
    ScpSetMessageDataReady(scope_, 0, 0, 0);
}

// Buffers a fetch may still write are kept to the end of the test.
struct AsyncRound {
    std::vector<float> first = std::vector<float>(kRaceRecord, kUntouched);
    std::vector<float> second = std::vector<float>(kRaceRecord, kUntouched);
    std::atomic<bool> completed{false};
    std::atomic<bool> cancelled{false};
    bool endedBeforeRefill = false;

    // The registration passes the round itself as data, so a completion marks the round it belongs
    // to. Other events are ignored. The flag is atomic because the event thread sets it.
    static void onEvent(void* data, uint32_t eventId, uint32_t /*value*/) {
        if (eventId == EVENT_SCP_GET_DATA_ASYNC_COMPLETED)
            static_cast<AsyncRound*>(data)->completed = true;
    }
    bool untouched() const {
        for (std::size_t i = 0; i < kRaceRecord; ++i)
            if (first[i] != kUntouched || second[i] != kUntouched)
                return false;
        return true;
    }
};

TEST_F(ScpRace, AsyncFetchVersusClose) {
    const int rounds = stressRounds(30);
    std::vector<std::unique_ptr<AsyncRound>> kept;
    uint32_t handle = scope_;
    withWatchdog("async fetch against close", std::chrono::seconds(120), [&] {
        for (int round = 0; round < rounds; ++round) {
            // Zero means that the previous round closed the handle. Opening is retried, since it
            // may fail for a while after a close that raced a fetch.
            if (handle == 0) {
                ASSERT_TRUE(waitUntil([&] {
                    handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerial);
                    return handle != 0;
                }));
            }
            ASSERT_EQ(ScpSetRecordLength(handle, kRaceRecord), kRaceRecord);
            // Each round lives on the heap, so its address stays the same when the vector grows.
            // The callback and the fetch both hold plain pointers into it.
            auto& current = *kept.emplace_back(std::make_unique<AsyncRound>());
            ObjSetEventCallback(handle, &AsyncRound::onEvent, &current);
            ASSERT_EQ(ScpStart(handle), 1);
            ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0; }));
            float* buffers[2] = {current.first.data(), current.second.data()};
            ASSERT_EQ(ScpStartGetDataAsync(handle, buffers, 2, 0, kRaceRecord), 1);
            std::thread canceller([&, handle] { current.cancelled = ScpCancelGetDataAsync(handle) != 0; });
            std::thread closer([handle] { ObjClose(handle); });
            canceller.join();
            closer.join();
            handle = 0;
            // With neither a successful cancel nor a completion event the fetch may still be
            // writing. Such a round is not refilled, and its buffers are not judged at the end.
            current.endedBeforeRefill = current.cancelled || current.completed;
            if (current.endedBeforeRefill) {
                // Whatever it wrote is over: from here on the buffers must stay as they are now.
                std::fill(current.first.begin(), current.first.end(), kUntouched);
                std::fill(current.second.begin(), current.second.end(), kUntouched);
            }
        }
    });
    // Let any fetch still running finish before the buffers are looked at.
    ASSERT_TRUE(waitUntil([&] {
        const uint32_t probe = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerial);
        if (probe != 0)
            ObjClose(probe);
        return probe != 0;
    }));
    for (std::size_t round = 0; round < kept.size(); ++round) {
        const AsyncRound& current = *kept[round];
        if (current.endedBeforeRefill) {
            EXPECT_TRUE(current.untouched()) << "round " << round << " was written after it ended";
        }
    }
}

}  // namespace
