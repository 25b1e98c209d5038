// A chain whose emulated members compute as fast as they can (TimeScale=0): a slave that scans a
// never-met channel trigger works slowly, a master with nothing to scan quickly. The forced trigger
// waits for the slave to settle that it has no earlier trigger of its own, so on clocks of their own
// the master's time ran far ahead of the slave's meanwhile and the forced record came minutes late.
// Every member sees one square wave whose edges lie 0.75 records apart, so a member shifted by
// whole periods cannot pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace jumpingclocks_test {
namespace {

namespace chains = Marlix::Testing::chains;
namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

// High enough that a scanning member's step costs far more than one that waits.
constexpr double kSampleFrequency = 1e6;
constexpr uint32_t kRecordLength = 5000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// Above the square wave's top.
constexpr double kNeverReached = 0.99;
// Time for the members' steps to part, as callers leave a measurement running before they force.
constexpr auto kForceAfter = std::chrono::seconds(3);

struct Chain {
    const char* name;
    std::vector<uint32_t> serials;
    std::size_t slave;  // a member other than the one that takes the force
};

class JumpingClocks : public modelapi::ScenarioApi, public testing::WithParamInterface<Chain> {};

TEST_P(JumpingClocks, AForcedRecordComesWhileASlaveScansItsNeverMetTrigger) {
    withWatchdog("a force beside a scanning slave", std::chrono::seconds(300), [this] {
        served = std::make_unique<ServedScenario>(chains::cabledChain(GetParam().serials, 0.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
        square::FirstChannels opened;
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ScpSetTriggerTimeOut(scope, -1.0);
        // Every member's second channel on too, the slave's armed. An emulated VK7 passes the wait
        // of an input that stays below the level without a look at its samples, unless it is
        // AC-coupled; a VK8 looks at each sample of its own source anyway.
        for (const uint16_t first : opened.first)
            ScpChSetEnabled(scope, static_cast<uint16_t>(first + 1), 1);
        const auto armed = static_cast<uint16_t>(opened.first.at(GetParam().slave) + 1);
        const uint64_t coupling =
            chains::isVk8(GetParam().serials.at(GetParam().slave)) ? MARLIX_COUPLING_DC_VOLTS : MARLIX_COUPLING_AC_VOLTS;
        ASSERT_EQ(ScpChSetCoupling(scope, armed, coupling), coupling);
        ScpChTrSetEnabled(scope, armed, 1);
        ScpChTrSetKind(scope, armed, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, armed, 0, kNeverReached);

        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        std::this_thread::sleep_for(kForceAfter);
        ASSERT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record; running " << int{ScpIsRunning(scope)};
        EXPECT_EQ(ScpIsForceTriggered(scope), 1);
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
        EXPECT_EQ(ScpChTrIsTriggered(scope, armed), 0);
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * kRecordLength);
        square::expectSameEdges(records, pre - std::min(pre, ScpGetValidPreSampleCount(scope)), kHalfPeriod);
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, JumpingClocks,
                         testing::Values(Chain{"TwoVk7", {chains::kVk7, chains::kVk7 + 1}, 0},
                                         Chain{"TwoVk8", {chains::kVk8, chains::kVk8 + 1}, 1},
                                         Chain{"Vk7Vk8", {chains::kVk7, chains::kVk8}, 1}),
                         [](const testing::TestParamInfo<Chain>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jumpingclocks_test
