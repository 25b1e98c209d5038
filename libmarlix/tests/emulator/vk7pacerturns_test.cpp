// The emulated VK7's pacer, stepping a measurement again and again as it does on a clock that jumps,
// lets the controller's requests that wait for its locks in after the step it is in: a stop, a
// forced trigger, a register or a memory read waits for that step, not for the measurement.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "vk7scopedriver.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

struct Request {
    const char* name;
    std::function<void(Vk7Bench&)> make;
};

}  // namespace

TEST(Vk7PacerTurns, ARequestWaitsForTheStepUnderWayOnly) {
    const Request requests[] = {
        {"stop", [](Vk7Bench& bench) { EXPECT_TRUE(bench.command({0x06})); }},
        {"forced trigger", [](Vk7Bench& bench) { EXPECT_TRUE(bench.command({0x0A})); }},
        {"register read", [](Vk7Bench& bench) { readRegister(bench, 10, 2); }},
        {"memory read", [](Vk7Bench& bench) { readMemory(bench, 1, 0, 64); }},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        withWatchdog("a request beside the pacer", kHangLimit, [&request] {
            Vk7Bench bench;
            Vk7EventPipe pipe(bench);
            // A channel trigger the quiet input never meets scans every sample, which its AC coupling
            // follows, a short run a step, for ever.
            ScopeSetUp s;
            s.dc = {false, false};
            s.triggers[0] = edgeTrigger(0, 0.95, 0.05);
            ASSERT_TRUE(setUpMeasurement(bench, s));

            // Far more steps than a request may wait for; only those of a measurement that runs
            // count, as those after a stop or a forced record pass in no time.
            constexpr int kMostSteps = 20000;
            std::atomic<int> steps{0};
            std::atomic<bool> done{false};
            std::thread pacer([&] {
                for (int step = 0; !done && step < kMostSteps; ++step) {
                    bench.time = bench.time + 0.1;
                    const bool measuring = bench.vk7->isPending();
                    bench.vk7->advance();
                    steps += measuring ? 1 : 0;
                }
            });
            int waited = -1;
            if (waitUntil([&] { return steps >= 2; })) {
                const int before = steps;
                request.make(bench);
                waited = steps - before;
            }
            done = true;
            pacer.join();
            ASSERT_GE(waited, 0) << "the pacer took no steps";
            // The step under way, and one for each lock the request takes in turn at most; a
            // request that waited for the pacer to pause would see it run to its last step.
            EXPECT_LE(waited, 10) << "the request waited for " << waited << " steps";
        });
    }
}
