// The VK8 oscilloscope's acquisition while the event thread delivers the instrument's events: a
// caller's block fetches against status, trigger and data-ready events, and stops against the data
// ready that evaluates a connection test.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "models/vk8connectiontestbench.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing::vk8acquisitionrace {
namespace {

using Verdicts = std::vector<MlTriState_t>;

constexpr std::uint8_t kStatusEvent = 1;
constexpr std::uint8_t kTriggeredEvent = 6;

std::vector<std::uint16_t> rampOf(std::uint16_t first, std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<std::uint16_t>((first + 3 * i) << 2);
    return words;
}

Verdicts verdictsOf(Vk8Probe& scope) {
    const auto& results = scope.getConnectionTestData();
    return Verdicts(results.data(), results.data() + results.count());
}

TEST(Vk8AcquisitionRace, BlockFetchesRaceTheEventThreadsEvents) {
    withWatchdog("VK8 fetch race", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        Vk8Start start(14, 1e6, 1000, 0xF);
        ASSERT_TRUE(scope.start(&start.settings, false));
        ASSERT_TRUE(bench.fx3->writeFpga32(9, kVk8RecordAtMemoryStart));
        for (std::uint8_t c = 0; c < 4; ++c)
            ASSERT_TRUE(bench.board->writeSampleMemory(c, 0, rampOf(static_cast<std::uint16_t>(1000 * c), 1000)));
        Vk8DataReadyCount dataReady(scope);
        const std::array<std::uint8_t, 3> events{kStatusEvent, kTriggeredEvent, kVk8DataReadyEvent};
        const int rounds = stressRounds(100);
        int raised = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::uint8_t event = events[static_cast<std::size_t>(round) % events.size()];
            bench.board->raiseEvent(event);
            raised += event == kVk8DataReadyEvent ? 1 : 0;
            std::vector<std::uint16_t> first(1000), third(1000);
            void* buffers[4] = {first.data(), nullptr, third.data(), nullptr};
            ASSERT_EQ(scope.getData(buffers, 4, 0, 1000), 1000U) << round;
            // The data ready events find the record where the fetch reads it.
            ASSERT_EQ(first[999], 3 * 999) << round;
            ASSERT_EQ(third[0], 2000) << round;
            ASSERT_EQ(scope.getTriggerPosition() % scope.getSampleMemorySize(), 0U) << round;
            ASSERT_EQ(scope.getValidPreSampleCount(), 0U) << round;
        }
        EXPECT_EQ(dataReady.waitFor(raised), raised);
        EXPECT_TRUE(scope.stop());
    });
}

TEST(Vk8AcquisitionRace, StopsRaceTheDataReadyOfConnectionTests) {
    withWatchdog("VK8 connection test stop race", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        Vk8DataReadyCount dataReady(scope);
        Vk8Start start(14, 1e6, 1000, 0xF);
        const std::array<bool, 4> safeGround{false, false, true, false};
        // Even rounds: channels 0 and 2 connected; odd rounds: every input open.
        const std::array<Verdicts, 2> expected{Verdicts{2, 1, 2, 1}, Verdicts{1, 1, 1, 1}};
        Verdicts before(4, 0);
        int evaluated = 0;
        const int rounds = stressRounds(16);
        for (int round = 0; round < rounds; ++round) {
            const bool connected = round % 2 == 0;
            ASSERT_TRUE(startVk8ConnectionTest(bench, start, safeGround));
            for (std::uint16_t c = 0; c < 4; ++c)
                ASSERT_TRUE(writeVk8ConnectionRecord(
                    bench, c, vk8ConnectionVolts(scope, c, connected && c % 2 == 0, connected && c == 0)));
            bench.board->raiseEvent(kVk8DataReadyEvent);
            (void)scope.stop();
            ASSERT_EQ(dataReady.waitFor(round + 1), round + 1) << "data ready passed on in round " << round;
            // Evaluated, dropped by the stop, or read out while the stop took the read-out's registers;
            // never the verdicts of two records.
            const Verdicts now = verdictsOf(scope);
            const Verdicts& fresh = expected[connected ? 0 : 1];
            ASSERT_TRUE(now == fresh || now == before || now == Verdicts(4, 0)) << ::testing::PrintToString(now);
            evaluated += now == fresh && now != before ? 1 : 0;
            before = now;
        }
        RecordProperty("evaluated", evaluated);
    });
}

}  // namespace
}  // namespace Marlix::Testing::vk8acquisitionrace
