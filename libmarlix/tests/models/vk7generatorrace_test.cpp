// Counted bursts that end on the event thread while the caller stops and starts the generator.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stressrounds.h"
#include "vk7generatorbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

TEST(Vk7GeneratorRace, BurstsEndOnTheEventThreadWhileTheCallerStopsAndStarts) {
    withWatchdog("VK7 generator race", std::chrono::seconds(240), [] {
        Vk7GeneratorBench bench;
        HardwareGeneratorVK7& generator = bench.build();
        HeardEvents heard;
        bench.hearEvents(heard);
        GeneratorSettings settings = sineSettings();
        generator.onOutputOnChanged(&settings);
        settings.mode = 1;
        settings.burstCount = 1;

        std::atomic<bool> done{false};
        std::atomic<int> raised{0};
        std::thread clock([&] {
            while (!done) {
                bench.time = bench.time + 0.001;  // one period of the 1 kHz burst each step
                if (bench.vk7->advance())
                    ++raised;
                std::this_thread::yield();
            }
        });
        const int rounds = stressRounds(200);
        for (int round = 0; round < rounds; ++round) {
            generator.start(&settings);
            std::this_thread::yield();
            if (round % 3 != 0)
                generator.stop(&settings);
            (void)generator.getStatus();
        }
        done = true;
        clock.join();
        generator.stop(&settings);
        // Burst ends raised in the loop may still be on their way; counted below, one would stand
        // for the burst the test starts next.
        ASSERT_TRUE(bench.drainEvents());
        EXPECT_LE(heard.all().size(), static_cast<std::size_t>(raised.load()));

        // Settled: one more burst ends the run once.
        const std::size_t before = heard.all().size();
        generator.start(&settings);
        bench.time = bench.time + 1.0;
        ASSERT_TRUE(bench.vk7->advance());
        ASSERT_TRUE(heard.waitFor(before + 1));
        const std::size_t from = bench.log().size();
        generator.restoreDacClock();
        for (const auto& what : bench.logSince(from))
            EXPECT_NE(what, "FPGA 71 := 1") << "still running after its burst ended";
        bench.stopHearing(heard);
    });
}
