// The emulated VK7 oscilloscope's chips touched from several threads at once: controller requests
// that program the clock chip, initialise and trim the converter and switch the front ends, while
// others read what the chips hold and turn the knobs, as the measuring side and a test would.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "vk7chipdriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

// One task runs 60 rounds of controller requests while two threads call the chips directly. The
// readers throw their values away, so the verdict rests on each round still leaving a clock and a
// converter that can sample. The bench and both atomics are declared before the future, whose
// destructor waits for the task, so they outlive it.
TEST(Vk7OscilloscopeRace, ChipRequestsAgainstReadersAndKnobs) {
    Vk7Bench bench;
    std::atomic<bool> done{false};
    std::atomic<int> valid{0};
    const auto controller = std::async(std::launch::async, [&] {
        constexpr std::array<int, 3> modes{0, 1, 3};
        for (int round = 0; round < 60; ++round) {
            const int mode = modes[round % modes.size()];
            if (programClock(bench, mode).empty() && initAdc(bench, mode) &&
                bench.vk7->converter().whyNoSamples().empty())
                ++valid;
            // Over 20 rounds the trim passes through -10 to 9, so both signs reach the converter.
            const int fine = round % 20 - 10;
            setAdcGain(bench, static_cast<uint8_t>(30 + round % 4), {fine, fine, fine, fine, fine, fine, fine, fine});
            for (int channel = 0; channel < 2; ++channel)
                bench.i2cWrite(kVk7FrontEndAddresses[channel], {2, static_cast<uint8_t>(0x80 | (16 + 4 * (round % 3)))});
            // The input port and the temperature register are read while the second reader changes
            // what is behind them with setOutsideLevels and setTemperature.
            bench.i2cRead(kVk7CombiExpanderAddress, 0, 2);
            bench.readFpga(76);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    readers.emplace_back([&] {
        while (!done) {
            auto& chip = bench.vk7->clockChip();
            static_cast<void>(chip.sampleClock());
            static_cast<void>(chip.lock());
            static_cast<void>(chip.log().size());
            static_cast<void>(bench.vk7->converter().whyNoSamples());
        }
    });
    readers.emplace_back([&] {
        for (int step = 0; !done; ++step) {
            auto& converter = bench.vk7->converter();
            // The remainders keep the indices within 0 to 7 and 0 to 8 for as long as the loop
            // runs.
            static_cast<void>(converter.coreGain(step % 8, step % 9));
            static_cast<void>(converter.coresOf(step % 2));
            static_cast<void>(bench.vk7->frontEnd(step % 2));
            bench.vk7->setTemperature(20.0 + step % 10);
            bench.vk7->combiExpander().setOutsideLevels(static_cast<uint16_t>(step));
            bench.vk7->clockChip().setExternalReference(step % 2 == 0 ? std::optional(10e6) : std::nullopt);
        }
    });
    const bool finished = controller.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    // Set here as well, so that the readers also stop after a timeout. They are joined before the
    // ASSERT, which returns on failure, because destroying a joinable std::thread terminates the
    // program.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(finished) << "the controller's rounds did not finish";
    EXPECT_EQ(valid.load(), 60);
}
