// Acquisition against the event thread: stream fetches while blocks, data-ready and overflow bytes
// arrive, a block stop against the trigger, and an unplug while streaming.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "stressrounds.h"
#include "usb/measuringbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

// Two 16-bit channels of 100 samples at 1 MHz: blocks of 300 samples fetched every third.
void startStream(MeasuringBench& bench) {
    ASSERT_TRUE(bench.start(kMeasureModeStream, 100));
}

// A fetched block is one record of the ramp: consecutive codes three apart from a record's first
// code. The ramp counts samples modulo 65536 and a record starts every 300 samples, so record k
// starts at 300 k mod 65536: a multiple of 300 only for the first 218 records, a multiple of 4
// always (and every multiple of 4 is the start of some record, 75 being odd).
bool isRampRecord(const std::vector<uint16_t>& samples) {
    if (samples[0] % 4 != 0)
        return false;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (static_cast<uint16_t>(samples[i] - samples[i - 1]) != 3)
            return false;
    }
    return true;
}

TEST(AcquisitionRace, StreamFetchesAgainstDataReadyAndOverflow) {
    MeasuringBench bench;
    bench.pace(0.5);
    withWatchdog("stream fetches", 300s, [&] {
        for (int round = 0; round < stressRounds(20); ++round) {
            SCOPED_TRACE(round);
            startStream(bench);
            // Stray bytes as the driver may deliver them while blocks arrive.
            const uint8_t stray[] = {IO_EVENT_DATA_READY, IO_EVENT_DATA_READY, IO_EVENT_TRIGGERED};
            bench.device->pushEvents(stray);
            int fetched = 0;
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (fetched < 30 && bench.item->transport->isStreaming() &&
                   std::chrono::steady_clock::now() < deadline) {
                std::vector<uint16_t> ramp(100);
                void* buffers[kTestScopeChannels] = {ramp.data()};
                const uint32_t got = bench.scope->getData(buffers, kTestScopeChannels, 0, 100);
                if (got == 0) {
                    std::this_thread::sleep_for(50us);
                    continue;
                }
                ASSERT_EQ(got, 100u);
                ASSERT_TRUE(isRampRecord(ramp)) << ramp[0] << " " << ramp[1];
                ++fetched;
            }
            // Every block the instrument wrote is in the ring or was fetched: an overflow here is
            // the ring filling while the fetcher slept.
            EXPECT_TRUE(bench.scope->stop());
            EXPECT_FALSE(bench.item->transport->isStreaming());
        }
    });
}

TEST(AcquisitionRace, BlockStopAgainstTheTrigger) {
    MeasuringBench bench;
    bench.generic->triggerAt(500);
    withWatchdog("block stop against the trigger", 300s, [&] {
        for (int round = 0; round < stressRounds(50); ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(bench.start(kMeasureModeBlock, 100));
            std::promise<void> go;
            std::shared_future<void> ready = go.get_future().share();
            auto stopped = std::async(std::launch::async, [&] {
                ready.wait();
                return bench.scope->stop();
            });
            auto stepped = std::async(std::launch::async, [&] {
                ready.wait();
                return bench.generic->step();
            });
            go.set_value();
            EXPECT_TRUE(stopped.get());
            EXPECT_TRUE(stepped.get());
            EXPECT_FALSE(bench.generic->isPending());
        }
    });
}

TEST(AcquisitionRace, UnplugWhileStreaming) {
    withWatchdog("unplug while streaming", 300s, [&] {
        for (int round = 0; round < stressRounds(10); ++round) {
            SCOPED_TRACE(round);
            MeasuringBench bench;
            bench.pace(0.2);
            startStream(bench);
            std::atomic<bool> unplugged{false};
            std::thread fetcher([&] {
                std::vector<uint16_t> ramp(100);
                void* buffers[kTestScopeChannels] = {ramp.data()};
                int emptyAfterUnplug = 0;
                while (emptyAfterUnplug < 3) {
                    const uint32_t got = bench.scope->getData(buffers, kTestScopeChannels, 0, 100);
                    if (got != 0)
                        EXPECT_TRUE(isRampRecord(ramp)) << ramp[0];
                    else if (unplugged.load())
                        ++emptyAfterUnplug;
                    else
                        std::this_thread::sleep_for(50us);
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 5));
            bench.bus.bus->unplug(bench.device);
            unplugged.store(true);
            fetcher.join();
            EXPECT_FALSE(bench.scope->stop());
        }
    });
}

}  // namespace
