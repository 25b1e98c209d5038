// The discovered VK7's resistance option at each level through the oscilloscope front object: the
// scenario's 1 kOhm resistor on channel 1 read in ohms, and the connection test's verdicts for it
// and for the open channel 2.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/oscilloscopechannel.h"
#include "models/vk7discovered.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// The test parameter is the level. It picks the scenario file and, in the connection test, the
// number of passes expected.
class Vk7ResistanceFront : public testing::TestWithParam<int> {
  protected:
    static Emulator::Scenario scenario() { return shippedScenario(("vk7-ohm" + std::to_string(GetParam()) + ".ini").c_str()); }

    // Both channels on the 2 kOhm resistance range.
    static void resistanceBlock(Oscilloscope& scope) {
        scope.setMeasureMode(kMeasureModeBlock);
        scope.setResolution(16);
        scope.setSampleFrequency(6.25e6 / 6);
        scope.setRecordLength(1000);
        // With a time-out of 0 the measurement waits for no trigger, which suits a steady
        // resistance that has no edge to trigger on.
        scope.setTriggerTimeOut(0.0);
        for (uint16_t ch = 0; ch < 2; ++ch) {
            OscilloscopeChannel& channel = *scope.getChannel(ch);
            channel.setEnabled(true);
            channel.setCoupling(kCouplingResistance);
            channel.setRange(2000.0, true);
            if (channel.isTriggerAvailable())
                channel.setTriggerEnabled(false);
        }
    }
};

TEST_P(Vk7ResistanceFront, AKiloOhmResistorReadsItsValue) {
    withWatchdog("resistance reading", 120s, [] {
        DiscoveredVk7 bench(scenario());
        const auto scope = bench.openOscilloscope();
        resistanceBlock(*scope);
        // The result of setRange is not checked in the set-up, so the range is read back here
        // before any sample is judged.
        ASSERT_NEAR(scope->getChannel(0)->getRange(), 2000.0, 1e-6);
        scope->startMeasurement();
        ASSERT_TRUE(bench.waitForData());
        std::vector<float> ohms(1000);
        // Buffers are indexed by channel; the null entry leaves out channel 2, whose input is
        // open.
        float* buffers[2] = {ohms.data(), nullptr};
        // A short fetch must end the test here, since the rest of the vector would still hold its
        // initial zeros.
        ASSERT_EQ(scope->getData(buffers, 2, 0, ohms.size()), ohms.size());
        for (const float value : {ohms.front(), ohms[500], ohms.back()})
            EXPECT_NEAR(value, 1000.0, 10.0);
    });
}

TEST_P(Vk7ResistanceFront, ConnectionTestTellsTheResistorFromTheOpenInput) {
    withWatchdog("connection test", 120s, [] {
        DiscoveredVk7 bench(scenario());
        const auto scope = bench.openOscilloscope();
        resistanceBlock(*scope);
        ASSERT_TRUE(scope->hasConnectionTest());
        // The second round starts the test again on the same object without repeating the set-up,
        // so a finished test must leave it ready for another.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Taken before the start, so that the difference below counts this round's set-ups
            // alone.
            const std::size_t setUps = bench.vk7->setUpLog().size();
            scope->startConnectionTest();
            // Two rounds of 20 s stay well within the 120 s watchdog, so a test that never
            // completes fails at the assertion below with its round in the trace.
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (!scope->isConnectionTestCompleted() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            ASSERT_TRUE(scope->isConnectionTestCompleted());
            const auto& results = scope->getConnectionTestData();
            ASSERT_EQ(results.count(), 2u);
            EXPECT_EQ(results[0], 2) << "1 kOhm";
            EXPECT_EQ(results[1], 1) << "open";
            // Levels 1 and 2 start their second pass from the event thread.
            EXPECT_EQ(bench.vk7->setUpLog().size() - setUps, GetParam() <= 2 ? 2u : 1u) << "passes";
        }
    });
}

// A further level also needs its own vk7-ohm scenario file and the right side of the pass count's
// GetParam() <= 2.
INSTANTIATE_TEST_SUITE_P(Levels, Vk7ResistanceFront, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Level" + std::to_string(info.param); });

}  // namespace
}  // namespace Marlix::Testing
