// The VK1 generator while other threads reach it: the oscilloscope's resolution changes reload the
// FPGA and have the generator program itself again while a caller changes its amplitude and
// frequency, and counted bursts end on the event thread while a caller starts and stops it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <thread>

#include "hardware/generatorsettings.h"
#include "models/vk1/hardwaregeneratorvk1.h"
#include "models/vk1bench.h"
#include "platform/driverioctl.h"
#include "stressrounds.h"
#include "watchdog.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk1generatorrace {
namespace {

constexpr uint8_t kImageLoad = 0x10;
constexpr uint8_t kUploadBegin = 0x09;

struct RaceBench : Vk1Bench {
    RaceBench() {
        const ObjectRef<EepromVK1> eeprom = readEepromVK1(*fx2);
        generator = ObjectRef<HardwareGeneratorVK1>(new HardwareGeneratorVK1(fx2, *eeprom));
        settings.outputOn = true;
        settings.amplitude = 1.0;
        settings.frequency[0] = 1000.0;
        settings.symmetry = 0.5;
        settings.burstCount = 2;
    }
    ~RaceBench() { generator = nullptr; }

    ObjectRef<HardwareGeneratorVK1> generator;
    GeneratorSettings settings;  // the caller's thread's
};

TEST(Vk1GeneratorRace, ReloadsAgainstAmplitudeAndFrequencyChanges) {
    withWatchdog("VK1 generator reload race", std::chrono::seconds(240), [] {
        RaceBench bench;
        BenchOscilloscopeVK1& scope = bench.build();
        scope.setLinkedGenerator(bench.generator.get());
        bench.generator->start(&bench.settings);
        const int rounds = stressRounds(12);
        // Stopped and joined however the loop below ends.
        std::jthread caller([&](std::stop_token stop) {
            for (int i = 0; !stop.stop_requested(); ++i) {
                bench.settings.amplitude = 0.5 + 0.01 * (i % 200);
                bench.generator->onAmplitudeChanged(&bench.settings);
                bench.settings.frequency[0] = 1000.0 + i % 50;
                bench.generator->onFrequencyChanged(&bench.settings);
            }
        });
        Vk1Start start;
        for (int round = 0; round < rounds; ++round) {
            start.useResolution(round % 2 == 0 ? 3 : 1);
            ASSERT_TRUE(scope.start(&start.settings, false));
        }
        caller.request_stop();
        caller.join();
        EXPECT_EQ(bench.imageLoads(), rounds);
        // Every reload found the generator playing and put its waveform into the new image.
        EXPECT_GE(static_cast<int>(bench.commandsOf(kUploadBegin).size()), bench.imageLoads());
        EXPECT_TRUE(bench.generator->isRunning());
        EXPECT_EQ(bench.commandsOf(kImageLoad).size(), static_cast<std::size_t>(rounds));
    });
}

TEST(Vk1GeneratorRace, BurstCompletionsAgainstStartsAndStops) {
    withWatchdog("VK1 generator burst race", std::chrono::seconds(240), [] {
        RaceBench bench;
        ASSERT_TRUE(bench.fx2->enableEventPipe());
        bench.settings.mode = 1;
        const int rounds = stressRounds(200);
        std::jthread instrument([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                bench.instrument->raiseEvent(IO_EVENT_BURST_COMPLETED);
                std::this_thread::yield();
            }
        });
        for (int round = 0; round < rounds; ++round) {
            bench.generator->start(&bench.settings);
            (void)bench.generator->isRunning();
            bench.generator->stop(&bench.settings);
        }
        // The last start's flag goes with a completion, whenever it comes.
        bench.generator->start(&bench.settings);
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (bench.generator->awaitsBurstEnd() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        instrument.request_stop();
        instrument.join();
        EXPECT_FALSE(bench.generator->awaitsBurstEnd());
        EXPECT_FALSE(bench.generator->isRunning());
    });
}

}  // namespace
}  // namespace Marlix::Testing::vk1generatorrace
