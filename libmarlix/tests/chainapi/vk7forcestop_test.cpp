// A chain of cabled VK7 stopped, or closed, while a forced trigger of a never-met channel trigger is
// on its way: the next start and force give a whole record, aligned across the members and flagged
// forced, and the force is taken. Every member sees one square wave whose edges lie 0.75 records
// apart, so a record holds one or two of them and neither a member shifted by whole periods nor a
// record joined from two stretches of signal can pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace vk7forcestop_test {
namespace {

namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

constexpr double kSampleFrequency = 1e6;
constexpr uint32_t kRecordLength = 4000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// Above the square wave's top.
constexpr double kNeverReached = 0.99;
// Longer than a record at the sample frequency: the pre-samples are measured before the force.
constexpr auto kForceAfter = std::chrono::milliseconds(10);
constexpr auto kDataLimit = std::chrono::seconds(60);

using Marlix::Testing::chains::Chain;

class Vk7ForceStop : public modelapi::ScenarioApi, public testing::WithParamInterface<Chain> {
  protected:
    void plugChain() {
        served =
            std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(GetParam().serials, 1.0));
        LibInit();
        LstUpdate();
        combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
    }

    // Block mode, each member's first channel on and the second off, the never-met trigger armed on
    // the first channel of the member given, no time-out.
    void openCombined(std::size_t armedMember) {
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        const uint16_t channels = ScpGetChannelCount(scope);
        ASSERT_EQ(channels, 2 * GetParam().serials.size());
        ScpSetMeasureMode(scope, modelapi::kBlock);
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ScpSetTriggerTimeOut(scope, -1.0);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            const bool first = ch % 2 == 0;
            ScpChSetEnabled(scope, ch, first ? 1 : 0);
            ScpChSetCoupling(scope, ch, modelapi::kDcVolts);
            ScpChSetRange(scope, ch, kRange);
            ScpChTrSetEnabled(scope, ch, ch == 2 * armedMember ? 1 : 0);
        }
        armed = static_cast<uint16_t>(2 * armedMember);
        ScpChTrSetKind(scope, armed, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, armed, 0, kNeverReached);
    }

    // Start, wait until the pre-samples are measured, force: the record arrives, flagged forced,
    // whole and aligned.
    void measureForced() {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        std::this_thread::sleep_for(kForceAfter);
        ASSERT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, kDataLimit))
            << "no record; running " << int{ScpIsRunning(scope)};
        EXPECT_EQ(ScpIsRunning(scope), 0);
        EXPECT_EQ(ScpIsTriggered(scope), 1);
        EXPECT_EQ(ScpIsForceTriggered(scope), 1);
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
        EXPECT_EQ(ScpChTrIsTriggered(scope, armed), 0);

        const uint16_t channels = ScpGetChannelCount(scope);
        std::vector<std::vector<float>> data(channels);
        std::vector<float*> buffers(channels, nullptr);
        for (uint16_t ch = 0; ch < channels; ch = static_cast<uint16_t>(ch + 2)) {
            data[ch].resize(kRecordLength);
            buffers[ch] = data[ch].data();
        }
        ASSERT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kRecordLength), kRecordLength)
            << LibGetLastStatusStr();
        // Forced well after its pre-samples were measured, the record holds every one of them.
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * kRecordLength);
        EXPECT_EQ(ScpGetValidPreSampleCount(scope), pre);
        expectOneRecord(data);
    }

    // Each member's first channel: the first member's edges spaced as the square wave spaces them,
    // and every other member's the same, each within a sample.
    static void expectOneRecord(const std::vector<std::vector<float>>& data) {
        std::vector<std::vector<int64_t>> edges;
        std::string all;
        for (std::size_t ch = 0; ch < data.size(); ch += 2) {
            edges.push_back(square::edgesOf(data[ch], 0));
            all += " member " + std::to_string(ch / 2) + ":" + square::textOf(edges.back()) + ";";
        }
        SCOPED_TRACE("edges" + all);
        const std::vector<int64_t>& first = edges.front();
        ASSERT_FALSE(first.empty()) << "the record holds no edge";
        for (std::size_t e = 1; e < first.size(); ++e)
            EXPECT_LE(std::llabs(std::llabs(first[e]) - std::llabs(first[e - 1]) - kHalfPeriod), 1)
                << "two pieces of signal joined";
        for (std::size_t m = 1; m < edges.size(); ++m) {
            ASSERT_EQ(edges[m].size(), first.size()) << "member " << m;
            // Signed: a falling edge is no rising one a sample away.
            for (std::size_t e = 0; e < first.size(); ++e)
                EXPECT_LE(std::llabs(edges[m][e] - first[e]), 1) << "member " << m << ", edge " << e;
        }
    }

    // Start and force, with no pause between them and the call that follows.
    void startAndForce() {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ScpForceTrigger(scope);
    }

    uint32_t combined = 0;
    uint16_t armed = 0;
};

// A normal run keeps the count small; LIBCORE_STRESS_ROUNDS makes the long run.
TEST_P(Vk7ForceStop, AStopWithAForceInFlightSpoilsNoRecordThatFollows) {
    withWatchdog("stops with a force in flight", std::chrono::seconds(600), [this] {
        ASSERT_NO_FATAL_FAILURE(plugChain());
        ASSERT_NO_FATAL_FAILURE(openCombined(0));
        const int rounds = stressRounds(60);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(startAndForce());
            ScpStop(scope);
            ASSERT_EQ(ScpIsRunning(scope), 0) << "the stop left it running";
            ASSERT_NO_FATAL_FAILURE(measureForced());
        }
    });
}

// Closed with a forced trigger on its way, and opened again: the first record is sound.
TEST_P(Vk7ForceStop, ACloseWithAForceInFlightSpoilsNoFirstRecordAfterTheReopen) {
    withWatchdog("closes with a force in flight", std::chrono::seconds(600), [this] {
        ASSERT_NO_FATAL_FAILURE(plugChain());
        const std::size_t members = GetParam().serials.size();
        const int rounds = stressRounds(12);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(openCombined(static_cast<std::size_t>(round) % members));
            ASSERT_NO_FATAL_FAILURE(startAndForce());
            ObjClose(scope);
            scope = 0;
            ASSERT_NO_FATAL_FAILURE(openCombined(static_cast<std::size_t>(round + 1) % members));
            ASSERT_NO_FATAL_FAILURE(measureForced());
            ObjClose(scope);
            scope = 0;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, Vk7ForceStop,
                         testing::Values(Chain{"TwoVk7", {27001, 27002}},
                                         Chain{"ThreeVk7", {27001, 27002, 27003}}),
                         [](const testing::TestParamInfo<Chain>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vk7forcestop_test
