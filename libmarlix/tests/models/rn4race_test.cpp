// The RN4 oscilloscope while its event thread delivers triggers and data ready: a caller starts
// again and again and reads the trigger flags and the trigger's position meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

#include "models/rn4bench.h"
#include "platform/driverioctl.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// Counts the events of one kind the object raised.
struct EventCount {
    explicit EventCount(uint32_t kind) : wanted(kind) {}
    static void hear(void* user, AbstractHardware*, uint32_t eventId, uint32_t) {
        auto* count = static_cast<EventCount*>(user);
        if (eventId != count->wanted)
            return;
        {
            std::lock_guard lock(count->mutex);
            ++count->heard;
        }
        count->changed.notify_all();
    }
    bool waitFor(uint64_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return heard >= n; });
    }
    uint64_t now() {
        std::lock_guard lock(mutex);
        return heard;
    }

    uint32_t wanted;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t heard = 0;
};

TEST(Rn4Race, EventThreadsTriggersAndDataReadyAgainstStartsAndFlagReads) {
    withWatchdog("RN4 event race", std::chrono::seconds(240), [] {
        EventCount ready(kHardwareEventDataReady);  // outlives the object that calls it
        Rn4Bench bench;
        BenchOscilloscopeRN4& scope = bench.build();
        scope.addListener({&EventCount::hear, &ready});
        ASSERT_TRUE(bench.fx2->enableEventPipe());
        Rn4Start start;
        ASSERT_TRUE(scope.start(&start.settings, false));

        const int rounds = stressRounds(200);
        // Stopped and joined however the loop below ends.
        std::jthread instrument([&](std::stop_token stop) {
            for (uint8_t i = 0; !stop.stop_requested(); ++i) {
                bench.setRegister(4, {static_cast<uint8_t>(i % 2 == 0 ? 0x01 : 0x60)});
                bench.setRegister(5, {i, 0x10, 0x00});
                bench.instrument->raiseEvent(IO_EVENT_TRIGGERED);
                bench.instrument->raiseEvent(IO_EVENT_DATA_READY);
                std::this_thread::yield();
            }
        });
        uint64_t seen = 0;
        for (int round = 0; round < rounds; ++round) {
            const uint64_t before = ready.now();
            ASSERT_TRUE(scope.start(&start.settings, false));
            seen += scope.isChannelTriggered(0) + scope.isForceTriggered() + scope.isTimeOutTriggered();
            // The next data ready comes while the caller goes on reading.
            ASSERT_TRUE(ready.waitFor(before + 1));
            seen += scope.isChannelTriggered(0) + scope.isForceTriggered() + scope.isTimeOutTriggered();
            EXPECT_LE(scope.getValidPreSampleCount(), 5000u);
            EXPECT_LE(scope.getTriggerPosition(), 0x10FFu);
        }
        instrument.request_stop();
        instrument.join();
        scope.removeListener({&EventCount::hear, &ready});
        RecordProperty("flags seen", static_cast<int>(seen));
    });
}

}  // namespace
}  // namespace Marlix::Testing
