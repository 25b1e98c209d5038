// The pacer that moves any emulated instrument on along its scenario's clock.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "emulator/scenariopacer.h"
#include "watchdog.h"

using namespace Marlix::Emulator;

namespace {

constexpr auto kPacerWatchdog = std::chrono::seconds(30);

}  // namespace

TEST(ScenarioPacer, OnAClockThatJumpsARunningMeasurementCarriesTheClockOnAMillisecondAStep) {
    withWatchdog("the pacer's steps", kPacerWatchdog, [] {
        auto clock = std::make_shared<ScenarioClock>(0.0);
        constexpr int kRunning = 50;
        std::mutex mutex;
        int steps = 0;
        std::promise<double> ended;
        {
            const ScenarioPacer pacer(clock, [&] {
                std::lock_guard lock(mutex);
                // Steps 1 to 50 return true and so report a running measurement; step 51 publishes
                // the clock's time and returns false. The test is for equality because a promise
                // can be set once, and a further step would make set_value throw.
                if (++steps == kRunning + 1)
                    ended.set_value(clock->now());
                return steps <= kRunning;
            });
            // Each of the running steps but the first moved the clock on by one period.
            const double now = ended.get_future().get();
            // Fifty periods of 1 ms make 0.05 s. There is no upper bound, since real time passes
            // on this clock too; 1e-9 absorbs rounding.
            EXPECT_GE(now, kRunning * 1e-3 - 1e-9);
        }
    });
}

TEST(ScenarioPacer, AStepThatLetsThePacerGoEndsItsThreadOnItsOwn) {
    withWatchdog("the pacer let go by its own step", kPacerWatchdog, [] {
        auto clock = std::make_shared<ScenarioClock>(1.0);
        std::mutex mutex;
        std::unique_ptr<ScenarioPacer> pacer;
        std::promise<void> gone;
        // Held until the new pacer is stored: its thread may step at once, and would otherwise
        // find the pointer still empty.
        std::unique_lock lock(mutex);
        pacer = std::make_unique<ScenarioPacer>(clock, [&] {
            std::unique_ptr<ScenarioPacer> last;
            {
                std::lock_guard held(mutex);
                // Taken out under the lock but destroyed after it; a later step finds null and
                // leaves the promise alone.
                last = std::move(pacer);
            }
            if (last) {
                last.reset();  // the pacer's destructor on its own thread
                gone.set_value();
            }
            return false;
        });
        lock.unlock();
        gone.get_future().get();
        std::lock_guard held(mutex);
        EXPECT_EQ(pacer, nullptr);
    });
}
