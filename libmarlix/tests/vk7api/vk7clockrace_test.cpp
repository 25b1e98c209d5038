// The oscilloscope's start and the generator share one clock chip: a start that reprograms it on
// one thread while another thread changes the generator's frequency must leave the generator
// playing the frequency it reports.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>

#include "models/vk7/hardwaregeneratorvk7.h"
#include "vk7api/vk7apibench.h"

namespace vk7api {
namespace {

using namespace std::chrono_literals;

// At 12 bits this rate comes from the 200 MHz clock, at 14 bits from the 100 MHz one: every start
// of a round reprograms the chip.
constexpr double kRate = 200e6 / 4001;
constexpr uint64_t kLength = 10000;  // 0.2 s: 20 periods and more

TEST_F(Vk7Api, AStartOnOneThreadKeepsTheGeneratorClockThatAnotherSets) {
    withWatchdog("clock race", 600s, [this] {
        plug(shippedScenario("vk7.ini", [](Emulator::Vk7ScenarioKnobs& knobs) { knobs.timeScale = 0.0; }));
        play(2.0, 100.0);
        constexpr int kRounds = 64;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const uint8_t bits = round % 2 == 0 ? 12 : 14;
            const double hertz = round % 2 == 0 ? 150.0 : 100.0;
            setUp(kBlock, bits, kRate, kLength);
            std::latch go(2);
            bool measured = false;
            // The start's restore meets the generator's clock change at a different moment each round.
            const auto lead = std::chrono::microseconds(250 * (round % 64 - 32));
            std::thread starter([&] {
                go.arrive_and_wait();
                std::this_thread::sleep_for(lead);
                measured = measure();
            });
            go.arrive_and_wait();
            std::this_thread::sleep_for(-lead);
            GenSetFrequency(generator, hertz);
            starter.join();
            ASSERT_TRUE(measured);
            // The same settings again: nothing is reprogrammed, so this plays what the race left.
            ASSERT_TRUE(measure());
            const auto data = fetch(kLength);
            const SineFit fit = fitSine(data[0], ScpGetSampleFrequency(scope));
            ASSERT_DOUBLE_EQ(GenGetFrequency(generator), hertz);
            ASSERT_NEAR(fit.hertz / hertz, 1.0, 0.01) << "the generator plays " << fit.hertz << " Hz";
        }
    });
}

// Holds the next restore of the generator's clock, between the clock it read and its write to the
// chip, while another thread runs a frequency change: until the change has returned, or, when the
// change waits for the restore to end (as it must), for kHold. One at a time: the seam is
// process-wide.
class RestoreHold {
  public:
    static constexpr auto kHold = 1000ms;

    RestoreHold() {
        instance_ = this;
        Marlix::HardwareGeneratorVK7::restoreHoldForTests = &RestoreHold::onRestore;
    }
    ~RestoreHold() {
        Marlix::HardwareGeneratorVK7::restoreHoldForTests = nullptr;
        join();
        instance_ = nullptr;
    }

    void arm(std::function<void()> change) {
        std::lock_guard lock(mutex_);
        change_ = std::move(change);
    }

    // Waits for the change of the last held restore; the number of restores held so far.
    int join() {
        std::thread changer;
        {
            std::lock_guard lock(mutex_);
            changer.swap(changer_);
        }
        if (changer.joinable())
            changer.join();
        std::lock_guard lock(mutex_);
        return held_;
    }

  private:
    static void onRestore() { instance_.load()->hold(); }

    void hold() {
        std::unique_lock lock(mutex_);
        if (!change_)
            return;
        ++held_;
        changed_ = false;
        changer_ = std::thread([this, change = std::exchange(change_, nullptr)] {
            change();
            std::lock_guard lock(mutex_);
            changed_ = true;
            changedCondition_.notify_all();
        });
        changedCondition_.wait_for(lock, kHold, [this] { return changed_; });
    }

    static inline std::atomic<RestoreHold*> instance_{nullptr};
    std::mutex mutex_;
    std::condition_variable changedCondition_;
    std::function<void()> change_;
    bool changed_ = false;
    int held_ = 0;
    std::thread changer_;
};

// The window of the race held open: a measurement start reads the generator's clock to restore it,
// the other thread changes the frequency right then, and only afterwards the restore writes what it
// read. The generator must still play what it reports.
TEST_F(Vk7Api, AFrequencyChangeMeetingAHeldClockRestoreIsKept) {
    withWatchdog("held clock restore", 300s, [this] {
        plug(shippedScenario("vk7.ini", [](Emulator::Vk7ScenarioKnobs& knobs) { knobs.timeScale = 0.0; }));
        play(2.0, 100.0);
        RestoreHold hold;
        constexpr int kRounds = 4;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const uint8_t bits = round % 2 == 0 ? 12 : 14;
            const double hertz = round % 2 == 0 ? 150.0 : 100.0;
            // Each round from a clock and divider that agree, whatever an earlier round left.
            GenSetFrequency(generator, round % 2 == 0 ? 100.0 : 150.0);
            setUp(kBlock, bits, kRate, kLength);
            int32_t changeStatus = MARLIX_STATUS_UNSUCCESSFUL;
            hold.arm([&] {
                GenSetFrequency(generator, hertz);
                changeStatus = LibGetLastStatus();
            });
            ASSERT_TRUE(measure());
            ASSERT_EQ(hold.join(), round + 1) << "the start restored no generator clock";
            ASSERT_EQ(changeStatus, MARLIX_STATUS_SUCCESS);
            // Nothing is reprogrammed now, so this plays what the held restore left.
            ASSERT_TRUE(measure());
            const auto data = fetch(kLength);
            const SineFit fit = fitSine(data[0], ScpGetSampleFrequency(scope));
            ASSERT_DOUBLE_EQ(GenGetFrequency(generator), hertz);
            ASSERT_NEAR(fit.hertz / hertz, 1.0, 0.01) << "the generator plays " << fit.hertz << " Hz";
        }
    });
}

}  // namespace
}  // namespace vk7api
