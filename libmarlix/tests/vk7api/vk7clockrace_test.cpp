// The oscilloscope's start and the generator share one clock chip: a start that reprograms it on
// one thread while another thread changes the generator's frequency must leave the generator
// playing the frequency it reports.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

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

}  // namespace
}  // namespace vk7api
