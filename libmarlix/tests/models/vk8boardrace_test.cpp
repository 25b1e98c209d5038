// The VK8 under the event thread: safe-ground errors of event code 8 checked while a caller
// switches safe ground and thresholds on every channel, and the oscilloscope built and destroyed
// while the board keeps raising the event.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "models/vk8bench.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> count{0};
    std::atomic<bool> outOfRange{false};

    static void hear(void* user, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
        auto& self = *static_cast<Reports*>(user);
        if (eventId != kHardwareEventSafeGroundError)
            return;
        if (value >= 4)
            self.outOfRange = true;
        std::lock_guard lock(self.mutex);
        self.count.fetch_add(1);
        self.changed.notify_all();
    }
};

// Switches the channel units' safe ground on and off by themselves, under common modes above every
// threshold, until stopped: each switching on is an error that raises event 8.
class ErrorRaiser {
  public:
    explicit ErrorRaiser(Vk8Bench& bench)
        : thread_([this, &bench] {
              for (std::uint32_t round = 0; !stop_.load(); ++round) {
                  const std::array<std::uint8_t, 2> safeGround{29, static_cast<std::uint8_t>(round % 2)};
                  static_cast<void>(bench.channelUnit(round / 2 % 4).write(safeGround));
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~ErrorRaiser() {
        stop_ = true;
        thread_.join();
    }
    ErrorRaiser(const ErrorRaiser&) = delete;
    ErrorRaiser& operator=(const ErrorRaiser&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Emulator::Vk8BoardKnobs highCommonModes() {
    Emulator::Vk8BoardKnobs knobs;
    knobs.commonModes = {0.5, 0.5, 0.5, 0.5};
    return knobs;
}

TEST(Vk8BoardRace, SafeGroundSwitchedWhileErrorsArrive) {
    withWatchdog("VK8 safe ground race", kHangLimit, [] {
        Vk8Bench bench({}, highCommonModes());
        Vk8Probe& scope = bench.build();
        Reports reports;
        scope.addListener(HardwareListener{&Reports::hear, &reports});
        {
            ErrorRaiser raiser(bench);
            const int rounds = stressRounds(150);
            for (int round = 0; round < rounds; ++round)
                for (std::uint16_t c = 0; c < 4; ++c) {
                    EXPECT_TRUE(scope.setSafeGroundEnabled(c, round % 2 == 0));
                    EXPECT_TRUE(scope.setSafeGroundThreshold(c, 0.01 * (1 + (round + c) % 10)));
                }
        }
        // Still heard afterwards: an error that comes on alone is reported.
        const int before = reports.count.load();
        EXPECT_TRUE(scope.setSafeGroundEnabled(3, false));
        EXPECT_TRUE(scope.setSafeGroundEnabled(3, true));
        std::unique_lock lock(reports.mutex);
        EXPECT_TRUE(reports.changed.wait_for(lock, std::chrono::seconds(20), [&] { return reports.count.load() > before; }));
        lock.unlock();
        scope.removeListener(HardwareListener{&Reports::hear, &reports});
        EXPECT_FALSE(reports.outOfRange.load());
    });
}

TEST(Vk8BoardRace, BuiltAndDestroyedWhileTheBoardRaisesEvents) {
    withWatchdog("VK8 construction race", kHangLimit, [] {
        Vk8Bench bench({}, highCommonModes());
        ErrorRaiser raiser(bench);
        const int rounds = stressRounds(3);
        for (int round = 0; round < rounds; ++round) {
            Reports reports;
            Vk8Probe& scope = bench.build();
            scope.addListener(HardwareListener{&Reports::hear, &reports});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            scope.removeListener(HardwareListener{&Reports::hear, &reports});
            bench.scope = nullptr;
        }
        // Each scope resets the units as it goes; the last may go a moment later on the event
        // thread, whose delivery still held it.
        const std::size_t resets = 5U * static_cast<std::size_t>(rounds);
        EXPECT_TRUE(waitUntil([&] { return bench.board->unitResets().size() >= resets; }, std::chrono::seconds(60)));
        EXPECT_EQ(bench.board->unitResets().size(), resets);
    });
}

}  // namespace
}  // namespace Marlix::Testing
