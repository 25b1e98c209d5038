// The emulated VK7 measuring on one thread while the controller's requests come on another: the
// emulated time moves and the measurement runs on while set-ups, register and memory reads, forced
// triggers and stops arrive, and the knobs turn.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "emulator/analoguepath.h"
#include "vk7scopedriver.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

TEST(Vk7EmulatedAcquisitionRace, StepsAgainstControllerRequests) {
    withWatchdog("the acquisition race", kHangLimit, [] {
        Vk7Bench bench;
        Vk7EventPipe pipe(bench);
        std::string error;
        auto path = std::make_shared<AnaloguePath>(*parseCircuit("direct", "", error));
        GeneratorDrive drive;
        drive.connected = true;
        drive.levels = {0.0, 1.0, 0.0, -1.0};
        drive.sampleRate = 4e3;
        path->setDrive(drive);
        for (uint8_t ch = 0; ch < 2; ++ch)
            bench.vk7->setInputSource(ch, std::make_shared<InputSource>(path, ch));

        std::atomic<bool> done{false};
        std::atomic<int> steps{0};
        std::thread stepper([&] {
            while (!done) {
                // The sum is a separate load and store, not one atomic step, so it holds only
                // while no other thread writes the time.
                bench.time = bench.time + 2e-4;
                bench.vk7->advance();
                ++steps;
                bench.vk7->setNoise(steps % 2 == 0 ? 0.0 : 1e-3, static_cast<uint64_t>(steps.load()));
                // Aimed 1e-4 ahead of the time just set, half of one 2e-4 step, with the first
                // argument cycling through 0, 1 and 2.
                bench.vk7->fireExternal(steps % 3, bench.time + 1e-4);
            }
        });

        int completed = 0;
        for (int round = 0; round < 40; ++round) {
            ScopeSetUp s;
            s.divider = 200;
            s.segments = static_cast<uint16_t>(1 + round % 3);
            // Rounds 0, 4, 8 and so on to 36 take this value, and the same rounds send command
            // 0x0A after the set-up; the two conditions must stay alike.
            s.timeOut = round % 4 == 0 ? 0x80000000 : 500;
            s.triggerInputs = round % 5 == 0 ? 0x01 : 0;
            s.inputsOfKind0 = s.triggerInputs;
            s.triggers[round % 2] = edgeTrigger(round % 2, 0.5, 0.05);
            ASSERT_TRUE(setUpMeasurement(bench, s));
            if (round % 4 == 0)
                bench.command({0x0A});
            // Both reads are repeated on each attempt and their results dropped: they are there to
            // overlap with the stepper's advance().
            ASSERT_TRUE(waitUntil([&] {
                readRegister(bench, 22, 2);
                readMemory(bench, 1, 0, 64);
                return !bench.vk7->isPending();
            }));
            if (round % 7 == 3)
                bench.command({0x06});
            const auto triggers = readTriggers(bench, s);
            // Each trigger read back must come with a record of full length, even in rounds such
            // as 3 and 10, where command 0x06 was sent just before.
            for (uint16_t k = 0; k < triggers.size(); ++k)
                EXPECT_EQ(recordOf(bench, s, 0, k, triggers[k]).size(), s.recordLength);
            ++completed;
        }
        // Set before join(), which would otherwise wait for ever on the stepper's loop; the join
        // in turn comes before the captured locals go out of scope.
        done = true;
        stepper.join();
        EXPECT_EQ(completed, 40);
        EXPECT_GT(steps.load(), 0);
        EXPECT_FALSE(pipe.events().empty());
    });
}
