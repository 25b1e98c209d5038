// The VK7 oscilloscope's records while the event thread delivers the instrument's events: a
// caller's fetches and queries, and its stops, against the triggers and data ready of measurements
// that the emulated time runs on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "core/oscilloscopechannel.h"
#include "models/vk7acquisitionbench.h"
#include "models/vk7discovered.h"
#include "objectfate.h"
#include "platform/driverioctl.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

// Runs the emulated time on in small steps until it is stopped.
class Clock {
  public:
    Clock(Vk7AcquisitionBench& bench, double step)
        : thread_([this, &bench, step] {
              while (!done_) {
                  bench.run(step);
                  std::this_thread::yield();
              }
          }) {}
    ~Clock() {
        done_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(Vk7AcquisitionRace, FetchesRaceTheEventThreadsTriggersAndDataReady) {
    withWatchdog("VK7 fetch race", std::chrono::seconds(240), [] {
        Vk7AcquisitionBench bench;
        bench.wire(sinePath(1.0, 1300.0));
        Vk7Start triggered(12, 1e6, 1000, 3);
        triggered.risingEdge(0, 0.5, 0.02);
        Vk7Start segmented(12, 1e6, 1000, 3);
        segmented.settings.triggerTimeOut = 0.0;
        segmented.settings.segmentCount = 3;

        Clock clock(bench, 20e-6);
        const int rounds = stressRounds(60);
        for (int round = 0; round < rounds; ++round) {
            const bool single = round % 2 == 0;
            const OscilloscopeSettings& settings = single ? triggered.settings : segmented.settings;
            const uint32_t segments = single ? 1 : 3;
            const std::size_t readyBefore = bench.heardOf(kHardwareEventDataReady);
            ASSERT_TRUE(bench.scope->start(&settings, false));
            uint32_t fetched = 0;
            while (fetched < segments || bench.heardOf(kHardwareEventDataReady) == readyBefore) {
                // Each query answers for a record or for none, never for half of one.
                ASSERT_EQ(bench.scope->getValidPreSampleCount(), 0u) << "no pre-samples asked for";
                ASSERT_LT(bench.scope->getTriggerPosition(), bench.scope->getSampleMemorySize());
                (void)bench.scope->isChannelTriggered(0);
                (void)bench.scope->getTriggerStamp();
                ASSERT_LE(bench.scope->getCompletedSegmentCount(), segments - fetched);
                uint32_t got = 0;
                bench.fetch(0, 0, 1000, &got);
                if (got != 0) {
                    ASSERT_EQ(got, 1000u);
                    ++fetched;
                }
                std::this_thread::yield();
            }
            ASSERT_EQ(fetched, segments) << "round " << round;
            EXPECT_EQ(bench.scope->getCompletedSegmentCount(), 0u) << "round " << round;
        }
    });
}

// A stop once collected the records of a multi-segment measurement again after its data ready,
// and changed the queue from the caller's thread while the event thread changed it too.
TEST(Vk7AcquisitionRace, StopsRaceTheDataReadyOfMultiSegmentMeasurements) {
    withWatchdog("VK7 stop race", std::chrono::seconds(240), [] {
        Vk7AcquisitionBench bench;
        bench.wire(sinePath(1.0, 1300.0));
        Vk7Start start(12, 1e6, 1000, 3);
        start.settings.triggerTimeOut = 0.0;
        start.settings.segmentCount = 4;

        std::mt19937 random(7);
        std::uniform_int_distribution<int> delay(0, 3000);
        Clock clock(bench, 50e-6);
        const int rounds = stressRounds(100);
        for (int round = 0; round < rounds; ++round) {
            const std::size_t readyBefore = bench.heardOf(kHardwareEventDataReady);
            ASSERT_TRUE(bench.scope->start(&start.settings, false));
            if (round % 2 == 0) {
                // Just as the instrument completes: the stop meets the data ready on its way.
                while (bench.vk7->segmentStarts().size() < 4)
                    std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            }
            ASSERT_TRUE(bench.scope->stop());
            const std::size_t completed = bench.vk7->segmentStarts().size();
            if (completed == 4) {
                // Raised by the time the stop reached the instrument; perhaps not yet delivered.
                ASSERT_TRUE(bench.waitForEvent(kHardwareEventDataReady, readyBefore + 1));
            }
            ASSERT_EQ(bench.scope->getCompletedSegmentCount(), completed) << "round " << round;
            for (std::size_t left = completed; left > 0; --left) {
                uint32_t got = 0;
                bench.fetch(1, 0, 1000, &got);
                ASSERT_EQ(got, 1000u) << "round " << round;
            }
        }
    });
}

bool waitFor(const std::atomic<int>& counter, int value) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counter.load() < value && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return counter.load() >= value;
}

// The discovered instrument is unplugged while a caller's block fetch waits for its samples.
TEST(Vk7AcquisitionRace, AnUnplugDuringABlockFetchEndsItAndRemovesEveryObjectOnce) {
    withWatchdog("VK7 unplug during a fetch", std::chrono::seconds(240), [] {
        const int rounds = stressRounds(4);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ObjectFate frontScope, frontGenerator, oscilloscope, generator, item;
            uint64_t got = 1;
            {
                DiscoveredVk7 bench(shippedScenario("vk7.ini"));
                const auto scope = bench.openOscilloscope();
                frontScope.follow(*scope);
                frontGenerator.follow(*bench.openGenerator());
                oscilloscope.follow(*bench.item->oscilloscopeHardware());
                generator.follow(*bench.generatorHardware);
                item.follow(*bench.item);
                scope->setMeasureMode(kMeasureModeBlock);
                scope->setRecordLength(100000);
                scope->setTriggerTimeOut(0.0);
                scope->startMeasurement();
                ASSERT_TRUE(bench.waitForData());

                const auto device = bench.bus->devices().at(0);
                const std::string path = bench.bus->pathOf(*device);
                for (const uint32_t code : {IOCTL_USBIO_FX2_DATA_READ, IOCTL_USBIO_FX2_DATA_READ_DIRECT})
                    device->holdRequests(code);
                std::vector<float> samples(100000);
                std::thread fetcher([&] {
                    float* buffers[2] = {samples.data(), nullptr};
                    got = scope->getData(buffers, 2, 0, samples.size());
                });
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                bool held = false;
                while (!held && std::chrono::steady_clock::now() < deadline) {
                    for (const uint32_t code : {IOCTL_USBIO_FX2_DATA_READ, IOCTL_USBIO_FX2_DATA_READ_DIRECT})
                        held = held || device->waitUntilHeld(code, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
                }
                EXPECT_TRUE(held) << "the fetch reached the instrument";
                bench.bus->unplug(device);
                bench.discovery.removeUsbDeviceByPath(path);
                bench.item = nullptr;  // the list's was the last other reference: the item goes
                fetcher.join();
                EXPECT_EQ(got, 0u);
                EXPECT_TRUE(waitFor(frontScope.removed, 1)) << "the removal reached the front objects";
                EXPECT_TRUE(waitFor(frontGenerator.removed, 1));
            }
            for (const ObjectFate* fate : {&frontScope, &frontGenerator, &oscilloscope, &generator, &item}) {
                EXPECT_TRUE(waitFor(fate->destroyed, 1));
                EXPECT_EQ(fate->destroyed.load(), 1);
                // The item is destroyed; what it held is removed first.
                if (fate != &item) {
                    EXPECT_EQ(fate->removed.load(), 1);
                }
            }
        }
    });
}

}  // namespace
}  // namespace Marlix::Testing
