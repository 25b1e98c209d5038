// The VK8 under the event thread: safe-ground errors of event code 8 checked while a caller
// switches safe ground and thresholds on every channel, and the oscilloscope built and destroyed
// while the board keeps raising the event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "models/vk8bench.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

struct Reports {
    std::atomic<int> count{0};
    std::atomic<bool> outOfRange{false};

    static void hear(void* user, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
        auto& self = *static_cast<Reports*>(user);
        if (eventId != kHardwareEventSafeGroundError)
            return;
        self.count.fetch_add(1);
        if (value >= 4)
            self.outOfRange = true;
    }
};

// Raises event 8 with changing error bits until stopped.
class EventRaiser {
  public:
    explicit EventRaiser(Vk8Bench& bench)
        : thread_([this, &bench] {
              for (std::uint8_t round = 0; !stop_.load(); ++round) {
                  bench.monitor->set(3, static_cast<std::uint8_t>(round & 0x0F));
                  bench.board->raiseEvent(8);
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~EventRaiser() {
        stop_ = true;
        thread_.join();
    }
    EventRaiser(const EventRaiser&) = delete;
    EventRaiser& operator=(const EventRaiser&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Vk8BoardRace, SafeGroundSwitchedWhileErrorsArrive) {
    withWatchdog("VK8 safe ground race", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        Reports reports;
        scope.addListener(HardwareListener{&Reports::hear, &reports});
        {
            EventRaiser raiser(bench);
            const int rounds = stressRounds(150);
            for (int round = 0; round < rounds; ++round)
                for (std::uint16_t c = 0; c < 4; ++c) {
                    EXPECT_TRUE(scope.setSafeGroundEnabled(c, round % 2 == 0));
                    EXPECT_TRUE(scope.setSafeGroundThreshold(c, 0.01 * (1 + (round + c) % 10)));
                }
        }
        scope.removeListener(HardwareListener{&Reports::hear, &reports});
        EXPECT_FALSE(reports.outOfRange.load());
    });
}

TEST(Vk8BoardRace, BuiltAndDestroyedWhileTheBoardRaisesEvents) {
    withWatchdog("VK8 construction race", kHangLimit, [] {
        Vk8Bench bench;
        EventRaiser raiser(bench);
        const int rounds = stressRounds(3);
        for (int round = 0; round < rounds; ++round) {
            Reports reports;
            Vk8Probe& scope = bench.build();
            scope.addListener(HardwareListener{&Reports::hear, &reports});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            scope.removeListener(HardwareListener{&Reports::hear, &reports});
            bench.scope = nullptr;
        }
        EXPECT_EQ(bench.board->unitResets().size(), 5U * static_cast<std::size_t>(rounds));
    });
}

}  // namespace
}  // namespace Marlix::Testing
