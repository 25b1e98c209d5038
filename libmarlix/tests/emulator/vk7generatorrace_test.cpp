// The emulated VK7 generator touched from several threads at once: controller requests that load,
// start and stop it and relock its clock, while others read its drive, end its bursts and read its
// state, as the analogue path, a pacer and the library's event thread do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "vk7bench.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

TEST(Vk7GeneratorRace, ControllerRequestsAgainstDriveReadersAndBurstEnds) {
    Vk7Bench bench;
    Vk7EventPipe pipe(bench);
    ASSERT_TRUE(bench.command({0x41, 1}));
    std::atomic<int> changes{0};
    bench.vk7->generator().setChangeListener([&changes] { ++changes; });

    std::atomic<bool> done{false};
    std::atomic<int> bursts{0};
    const auto controller = std::async(std::launch::async, [&] {
        std::vector<uint16_t> samples(1024);
        for (int round = 0; round < 200; ++round) {
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<uint16_t>(0x8000 + (i + round) * 31);
            bench.dacClock(1e8 + round);
            bench.load(samples, 256);
            bench.converter(static_cast<uint8_t>(round % 4), static_cast<uint16_t>(round * 20));
            bench.expander(static_cast<uint8_t>(2 + round % 2), static_cast<uint8_t>(round));
            bench.writeFpga(85, 2, 2);
            bench.writeFpga(71, 0xC0);
            if (round % 7 == 0)
                bench.i2cWrite(kVk7ClockChipAddress, {246, 2});
            bench.readFpga(18);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    readers.emplace_back([&] {
        while (!done) {
            bench.time = bench.time + 1e-5;
            if (bench.vk7->advance())
                ++bursts;
        }
    });
    readers.emplace_back([&] {
        while (!done) {
            const GeneratorDrive drive = bench.vk7->generator().drive();
            EXPECT_FALSE(drive.levels.empty());
            static_cast<void>(bench.vk7->generator().burstEnd());
        }
    });
    readers.emplace_back([&] {
        while (!done)
            static_cast<void>(pipe.events());
    });
    const bool finished = controller.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(finished) << "the controller's rounds did not finish";
    EXPECT_GT(changes.load(), 200 * 10);
}
