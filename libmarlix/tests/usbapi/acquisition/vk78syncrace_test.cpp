// Synchronised block starts of a chain of VK8 stand-ins against stops from another thread, and a
// member unplugged while they run: every start ends, in data or in a failure, and nothing hangs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stressrounds.h"
#include "usbapi/acquisition/vk78bench.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr StandIn kSyncRaceVk8{Emulator::Generic::kFamilyVK8, 2};

class Vk78SyncRace : public Vk78Bench {
  protected:
    // A start that changes the sample frequency, so that it synchronises; true when it started.
    bool synchronisedStart(int round) {
        ScpSetSampleFrequency(handle, round % 2 == 0 ? 1e6 : 2e6);
        const int before = notifications.dataReady.load();
        if (ScpStart(handle) == 0)
            return false;
        // A stop may end the measurement before its data.
        EXPECT_TRUE(waitUntil([&] { return notifications.dataReady.load() > before || ScpIsRunning(handle) == 0; }, 60s))
            << round;
        return true;
    }
};

TEST_F(Vk78SyncRace, SynchronisedStartsAgainstStops) {
    build({kSyncRaceVk8, kSyncRaceVk8, kSyncRaceVk8});
    ASSERT_NE(handle, 0u);
    members[1]->setRecordLatency(3);
    triggerBy(0);
    withWatchdog("synchronised starts against stops", 240s, [&] {
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done) {
                ScpStop(handle);
                std::this_thread::sleep_for(3ms);
            }
        });
        const int rounds = stressRounds(20);
        int started = 0;
        for (int round = 0; round < rounds; ++round)
            started += synchronisedStart(round) ? 1 : 0;
        done = true;
        // Some starts got through the stops, each with its synchronisation.
        EXPECT_GT(started, 0);
        stopper.join();
        // A stopped measurement's data-ready can still be on its way and would count for the next
        // one; let the last of them arrive first.
        ScpStop(handle);
        std::this_thread::sleep_for(500ms);

        // Undisturbed, the chain synchronises and aligns again.
        ScpSetSampleFrequency(handle, 3e6);
        ASSERT_TRUE(measure());
        ASSERT_TRUE(measure());
        const auto codes = readMembersChannel0();
        EXPECT_TRUE(above(codes[1], codes[0], 0));
        EXPECT_TRUE(above(codes[2], codes[0], 0));
    });
}

TEST_F(Vk78SyncRace, AMemberUnpluggedDuringSynchronisedStarts) {
    build({kSyncRaceVk8, kSyncRaceVk8, kSyncRaceVk8});
    ASSERT_NE(handle, 0u);
    triggerBy(0);
    withWatchdog("unplug during synchronised starts", 240s, [&] {
        std::thread unplug([&] {
            std::this_thread::sleep_for(50ms);
            instruments.bus->unplug(devices[2]);
        });
        for (int round = 0; ObjIsRemoved(handle) == 0 && round < 10'000; ++round)
            synchronisedStart(round);
        unplug.join();
        ASSERT_TRUE(waitUntil([&] { return ObjIsRemoved(handle) != 0; }, 60s));
        EXPECT_EQ(ScpStart(handle), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    });
}

}  // namespace
}  // namespace Marlix::Testing
