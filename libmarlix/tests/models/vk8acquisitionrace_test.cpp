// The VK8 oscilloscope's acquisition while the event thread delivers the instrument's events: a
// caller's block fetches against status, trigger and data-ready events, stops against the data
// ready that evaluates a connection test, and an unplug in the middle of a read-out.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "models/vk8connectiontestbench.h"
#include "objectfate.h"
#include "platform/driverioctl.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace Marlix::Testing::vk8acquisitionrace {
namespace {

using Verdicts = std::vector<MlTriState_t>;

constexpr std::uint8_t kStatusEvent = 1;
constexpr std::uint8_t kTriggeredEvent = 6;

Verdicts verdictsOf(Vk8Probe& scope) {
    const auto& results = scope.getConnectionTestData();
    return Verdicts(results.data(), results.data() + results.count());
}

// Words that count the memory's positions.
std::vector<std::uint16_t> positionWords(std::uint64_t first, std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<std::uint16_t>((first + i) % 4096 << 2);
    return words;
}

TEST(Vk8AcquisitionRace, BlockFetchesRaceTheEventThreadsEvents) {
    withWatchdog("VK8 fetch race", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        Vk8DataReadyCount dataReady(scope);
        Vk8Start start(14, 1e6, 1000, 0xF);
        // The bench's board is not paced: its measurement stays pending and the test raises the events.
        ASSERT_TRUE(scope.start(&start.settings, false));
        const std::uint64_t size = scope.getSampleMemorySize();
        for (std::uint8_t c = 0; c < 4; ++c) {
            ASSERT_TRUE(bench.board->writeSampleMemory(c, 0, positionWords(1000 * c, 1000)));
            ASSERT_TRUE(bench.board->writeSampleMemory(c, size - 1000, positionWords(size - 1000 + 1000 * c, 1000)));
        }
        using Record = std::array<std::vector<std::uint16_t>, 2>;
        const auto fetch = [&scope](Record& record) {
            record = {std::vector<std::uint16_t>(1000), std::vector<std::uint16_t>(1000)};
            void* buffers[4] = {record[0].data(), nullptr, record[1].data(), nullptr};
            return scope.getData(buffers, 4, 0, 1000);
        };
        bench.board->raiseEvent(kVk8DataReadyEvent);
        ASSERT_EQ(dataReady.waitFor(1), 1);
        Record measured;
        ASSERT_EQ(fetch(measured), 1000U);
        // The record holds written positions and the empty memory beside them: a misplaced read shows.
        ASSERT_NE(measured[0].front(), measured[0].back()) << ::testing::PrintToString(measured[0]);
        const std::uint64_t position = scope.getTriggerPosition();
        const std::uint64_t validPreSamples = scope.getValidPreSampleCount();
        const std::array<std::uint8_t, 3> events{kStatusEvent, kTriggeredEvent, kVk8DataReadyEvent};
        const int rounds = stressRounds(100);
        int raised = 1;
        for (int round = 0; round < rounds; ++round) {
            const std::uint8_t event = events[static_cast<std::size_t>(round) % events.size()];
            bench.board->raiseEvent(event);
            raised += event == kVk8DataReadyEvent ? 1 : 0;
            Record again;
            ASSERT_EQ(fetch(again), 1000U) << round;
            // The events the event thread handles meanwhile find the record where the fetch reads it.
            ASSERT_EQ(again, measured) << round;
            ASSERT_EQ(scope.getTriggerPosition(), position) << round;
            ASSERT_EQ(scope.getValidPreSampleCount(), validPreSamples) << round;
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

constexpr std::array<std::uint32_t, 2> kBulkReads{IOCTL_USBIO_BULK_READ, IOCTL_USBIO_BULK_READ_DIRECT};

// The instrument leaves while a caller's block fetch waits for the samples of its read-out; the
// removal notice marks the transport removed on the test's thread meanwhile, as the discovery does.
TEST(Vk8AcquisitionRace, AnUnplugDuringAReadOutEndsItAndDestroysEveryObjectOnce) {
    withWatchdog("VK8 unplug during a read-out", kHangLimit, [] {
        // The held read-out puts the unplug inside it every time: a second round adds the teardown's.
        const int rounds = stressRounds(2);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            ObjectFate oscilloscope, controller, transport;
            std::uint32_t got = 1;
            {
                Vk8Bench bench;
                Vk8Probe& scope = bench.build();
                oscilloscope.follow(scope);
                controller.follow(*bench.fx3);
                transport.follow(*bench.transport);
                Vk8DataReadyCount dataReady(scope);
                Vk8Start start(14, 1e6, 10000, 0x3);
                ASSERT_TRUE(scope.start(&start.settings, false));
                bench.board->raiseEvent(kVk8DataReadyEvent);
                ASSERT_EQ(dataReady.waitFor(1), 1);

                // Nothing else reads a register meanwhile: the first bulk read held is the read-out's.
                for (const std::uint32_t code : kBulkReads)
                    bench.device->holdRequests(code);
                std::vector<std::uint16_t> first(10000), second(10000);
                std::thread fetcher([&] {
                    void* buffers[2] = {first.data(), second.data()};
                    got = scope.getData(buffers, 2, 0, 10000);
                });
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                bool held = false;
                while (!held && std::chrono::steady_clock::now() < deadline)
                    for (const std::uint32_t code : kBulkReads)
                        held = held || bench.device->waitUntilHeld(
                                           code, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
                EXPECT_TRUE(held) << "the read-out reached the instrument";
                bench.bus->unplug(bench.device);
                bench.transport->markRemoved();
                fetcher.join();
                EXPECT_EQ(got, 0U);
                // What stays of the oscilloscope answers without the instrument.
                EXPECT_FALSE(scope.stop());
                EXPECT_EQ(bench.scope->getData(std::array<void*, 2>{first.data(), nullptr}.data(), 2, 0, 100), 0U);
            }
            for (const ObjectFate* fate : {&oscilloscope, &controller, &transport}) {
                EXPECT_EQ(fate->destroyed.load(), 1);
                EXPECT_EQ(fate->removed.load(), 1);
            }
        }
    });
}

}  // namespace
}  // namespace Marlix::Testing::vk8acquisitionrace
