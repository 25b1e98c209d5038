// The VK1 oscilloscope while its event thread delivers data ready: a caller changes the resolution
// again and again, each change loading another image, and reads the trigger flags and raw limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>

#include "models/vk1bench.h"
#include "platform/driverioctl.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

TEST(Vk1ScopeRace, DataReadyAgainstResolutionChangesAndFlagReads) {
    withWatchdog("VK1 data-ready race", std::chrono::seconds(240), [] {
        Vk1Bench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        ObjectRef<CountingFollower> follower(new CountingFollower);
        scope.setLinkedGenerator(follower.get());
        ASSERT_TRUE(bench.fx2->enableEventPipe());
        Vk1Start start;
        ASSERT_TRUE(scope.start(&start.settings, false));

        const int rounds = stressRounds(40);
        // Stopped and joined however the loop below ends.
        std::jthread instrument([&](std::stop_token stop) {
            for (uint8_t i = 0; !stop.stop_requested(); ++i) {
                bench.setRegister(2, {static_cast<uint8_t>(i % 2 == 0 ? 0x83 : 0x44)});
                bench.setRegister(3, {i, 0x10, 0x00, 0x00});
                bench.instrument->raiseEvent(IO_EVENT_DATA_READY);
                std::this_thread::yield();
            }
        });
        uint64_t seen = 0;
        for (int round = 0; round < rounds; ++round) {
            start.useResolution(round % 2 == 0 ? 0 : 3);
            ASSERT_TRUE(scope.start(&start.settings, false));
            for (uint16_t ch = 0; ch < 2; ++ch) {
                seen += scope.isChannelTriggered(ch);
                const uint64_t zero = scope.getDataRawValueZero(ch);
                const uint64_t maximum = scope.getDataRawValueMax(ch);
                // Each limit is one of a resolution's; the two may come from different updates.
                EXPECT_TRUE(zero == 0x80 || zero == 0x800 || zero == 0x8000) << zero;
                EXPECT_TRUE(maximum == 0xFF || maximum == 0xFFF || maximum == 0xFFFF) << maximum;
            }
            seen += scope.isTimeOutTriggered() + scope.isForceTriggered() + scope.isCombiTriggered() +
                    scope.isTriggerInputTriggered(0x300100);
        }
        instrument.request_stop();
        instrument.join();
        EXPECT_EQ(follower->calls.load(), rounds);
        RecordProperty("flags seen", static_cast<int>(seen));
    });
}

}  // namespace
}  // namespace Marlix::Testing
