// Closing an oscilloscope while another thread still holds it: a worker whose asynchronous fetch has
// completed and is still on its way out, or a hardware event on its way in. The close waits for
// them, so the oscilloscope opens again as soon as it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/abstractdevice.h"
#include "core/oscilloscope.h"
#include "scopefunctions.h"
#include "watchdog.h"

using namespace api_test;

namespace {

constexpr uint64_t kRecord = 1000;
constexpr auto kHoldLimit = std::chrono::seconds(60);

// Holds every thread that comes to the place (a test hook) where it holds the oscilloscope, until a
// close waits for it. Without such a wait the threads are let go when the test ends.
class HeldThreads {
  public:
    using Hook = std::atomic<void (*)()>;

    explicit HeldThreads(Hook& place) : place_(place) {
        current_ = this;
        place_ = &hold;
        Marlix::AbstractDevice::EventsInFlight::beforeWaitingForOthers = &releaseByClose;
    }
    ~HeldThreads() {
        Marlix::AbstractDevice::EventsInFlight::beforeWaitingForOthers = nullptr;
        place_ = nullptr;
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        // The workers read this object until they leave the hold.
        changed_.wait_for(lock, kHoldLimit, [&] { return inside_ == 0; });
        current_ = nullptr;
    }

    bool waitUntilHeld(int threads) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHoldLimit, [&] { return inside_ == threads; });
    }
    bool releasedByClose() {
        std::lock_guard lock(mutex_);
        return releasedByClose_;
    }

  private:
    static void hold() {
        HeldThreads& self = *current_;
        std::unique_lock lock(self.mutex_);
        ++self.inside_;
        self.changed_.notify_all();
        self.changed_.wait_for(lock, kHoldLimit, [&] { return self.released_; });
        --self.inside_;
        self.changed_.notify_all();
    }
    static void releaseByClose() {
        HeldThreads& self = *current_;
        std::lock_guard lock(self.mutex_);
        self.released_ = true;
        self.releasedByClose_ = true;
        self.changed_.notify_all();
    }

    static inline HeldThreads* current_ = nullptr;
    Hook& place_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool released_ = false;
    bool releasedByClose_ = false;
};

// A completion handler that starts the next fetch, as many times as asked.
struct FetchChain {
    uint32_t scope = 0;
    int restarts = 0;
    std::vector<float> first = std::vector<float>(kRecord);
    std::vector<float> second = std::vector<float>(kRecord);

    bool start() {
        float* buffers[2] = {first.data(), second.data()};
        return ScpStartGetDataAsync(scope, buffers, 2, 0, kRecord) != 0;
    }
    static void onEvent(void* data, uint32_t eventId, uint32_t /*value*/) {
        auto& chain = *static_cast<FetchChain*>(data);
        if (eventId == EVENT_SCP_GET_DATA_ASYNC_COMPLETED && chain.restarts > 0) {
            --chain.restarts;
            chain.start();
        }
    }
};

class AsyncFetchClose : public ScopeTest, public testing::WithParamInterface<int> {
  protected:
    void prepare(Marlix::Fakes::FakeOscilloscope& fake) override { completeEveryStart(fake, kRecord); }
};

// The parameter is the number of fetches the first one's handler chains on: a worker that handed
// itself over to the next still holds the oscilloscope while it returns from its handler.
TEST_P(AsyncFetchClose, TheOscilloscopeOpensAgainOnceTheCloseReturns) {
    ASSERT_EQ(ScpSetMeasureMode(scope_, MARLIX_MEASUREMODE_BLOCK), MARLIX_MEASUREMODE_BLOCK);
    ASSERT_EQ(ScpSetRecordLength(scope_, kRecord), kRecord);
    FetchChain chain{scope_, GetParam()};
    ObjSetEventCallback(scope_, &FetchChain::onEvent, &chain);
    withWatchdog("close after a completed asynchronous fetch", kHangLimit, [&] {
        HeldThreads workers(Marlix::Oscilloscope::afterGetDataAsyncCompleted);
        ASSERT_EQ(ScpStart(scope_), 1);
        ASSERT_EQ(ScpIsDataReady(scope_), 1);
        ASSERT_TRUE(chain.start());
        ASSERT_TRUE(workers.waitUntilHeld(1 + GetParam()));
        ASSERT_EQ(ScpIsGetDataAsyncCompleted(scope_), 1);

        ObjClose(scope_);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        const uint32_t reopened = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerial));
        EXPECT_NE(reopened, 0u) << "the closed oscilloscope is still held, status " << LibGetLastStatus();
        EXPECT_TRUE(workers.releasedByClose());
    });
}

INSTANTIATE_TEST_SUITE_P(ChainedFetches, AsyncFetchClose, testing::Values(0, 1));

class HardwareEventClose : public ScopeTest {
  protected:
    Marlix::Fakes::EventDelivery delivery() const override { return Marlix::Fakes::EventDelivery::ownThread; }
};

// The instrument's event thread has taken the oscilloscope for an event when the caller closes it.
TEST_F(HardwareEventClose, TheOscilloscopeOpensAgainOnceTheCloseReturns) {
    withWatchdog("close while a hardware event is delivered", kHangLimit, [&] {
        HeldThreads events(Marlix::AbstractDevice::EventsInFlight::whileHeldForHardwareEvent);
        fake().raiseTriggered();
        ASSERT_TRUE(events.waitUntilHeld(1));

        ObjClose(scope_);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        const uint32_t reopened = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kSerial));
        EXPECT_NE(reopened, 0u) << "the closed oscilloscope is still held, status " << LibGetLastStatus();
        EXPECT_TRUE(events.releasedByClose());
    });
}

}  // namespace
