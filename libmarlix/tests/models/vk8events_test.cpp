// The VK8's events and trigger bookkeeping on the emulated board: the status event of a stream whose
// transfers the host no longer takes, the stops of both modes, the chain's granularity and the trigger position moved round the memory.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "hardware/chainmemberhooks.h"
#include "hardware/hardwarelisteners.h"
#include "models/vk8bench.h"
#include "watchdog.h"

namespace Marlix::Testing::vk8events {
namespace {

class OverflowCount {
  public:
    static void hear(void* user, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<OverflowCount*>(user);
        if (eventId != kHardwareEventDataOverflow)
            return;
        std::lock_guard lock(self->mutex_);
        ++self->count_;
        self->changed_.notify_all();
    }
    // The overflows heard once there is one, or when the watchdog's limit has passed.
    int waitForOne() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return count_ > 0; });
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The driver's ring has room, so the FPGA's status event is the only word of the overflow.
TEST(Vk8Events, StreamStatusEventIsAnOverflow) {
    withWatchdog("VK8 stream overflow", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        Vk8Start start(14, 1e6, 10000, 0x3);
        start.settings.measureMode = kMeasureModeStream;
        OverflowCount heard;
        scope.addListener(HardwareListener{&OverflowCount::hear, &heard});
        ASSERT_TRUE(scope.start(&start.settings, false));
        ASSERT_TRUE(bench.board->isPending());
        bench.board->stallStream(true);
        // Nothing paces the bench's board: it is moved on until its first transfer overflows.
        while (bench.board->isPending()) {
            bench.board->advance();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(heard.waitForOne(), 1);
        EXPECT_TRUE(scope.stop());
        scope.removeListener(HardwareListener{&OverflowCount::hear, &heard});
    });
}

TEST(Vk8Events, BlockStopAndGranularityByActiveChannels) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    EXPECT_EQ(memberFamily(scope), ChainFamily::vk8);
    // At 14 bits the converter stays in its mode whatever the channels.
    for (const auto& [mask, granularity] : {std::pair{0x1, 8U}, std::pair{0x6, 4U}, std::pair{0xB, 2U}}) {
        Vk8Start start(14, 1e6, 1000, static_cast<std::uint8_t>(mask));
        ASSERT_TRUE(scope.start(&start.settings, false));
        EXPECT_EQ(getMemberSampleGranularity(scope), granularity) << mask;
        EXPECT_EQ(getMemberTriggerStamp(scope), 0U);
        // The board has not completed the record: the stop ends it.
        EXPECT_TRUE(scope.stop()) << mask;
    }
}

TEST(Vk8Events, TriggerPositionMovesValidPreSamplesTheShortWayRound) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    Vk8Start start(14, 1e6, 10000, 0xF);
    start.settings.preSampleRatio = 0.5;
    ASSERT_TRUE(scope.start(&start.settings, false));
    const std::uint64_t memory = scope.getSampleMemorySize();
    ASSERT_EQ(memory, 33554432U);
    EXPECT_EQ(scope.getTriggerPosition(), 0U);

    scope.setTriggerPosition(3000);
    EXPECT_EQ(scope.getValidPreSampleCount(), 3000U);
    scope.setTriggerPosition(3000);
    EXPECT_EQ(scope.getValidPreSampleCount(), 3000U);
    // Back over the memory's start and forward again: 4000 back, 3000 on.
    scope.setTriggerPosition(memory - 1000);
    scope.setTriggerPosition(2000);
    EXPECT_EQ(scope.getTriggerPosition(), 2000U);
    EXPECT_EQ(scope.getValidPreSampleCount(), 2000U);
    // Never more than the pre-samples asked for.
    scope.setTriggerPosition(9000);
    EXPECT_EQ(scope.getValidPreSampleCount(), 5000U);
}

}  // namespace
}  // namespace Marlix::Testing::vk8events
