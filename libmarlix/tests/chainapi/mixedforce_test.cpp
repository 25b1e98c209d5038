// A mixed chain of cabled VK7 and VK8 whose emulated time runs as fast as each member computes, a
// never-met trigger on a VK7 member and no time-out: a forced trigger asked once the VK8 master's
// clock has run far ahead of the VK7's trigger scan brings the record, flagged forced, with every
// member aligned. The force once lay where the master's clock stood, and the master waited for the
// VK7 to scan every sample up to it, longer than any caller waits. Every member sees one square wave
// with one edge in the record, so a member shifted by whole periods cannot pass.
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

namespace mixedforce_test {
namespace {

namespace chains = Marlix::Testing::chains;
namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

constexpr double kSampleFrequency = 1e8;
constexpr uint32_t kRecordLength = 20000;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// Above the square wave's top.
constexpr double kNeverReached = 0.99;
// Long enough for the master, which has no trigger to scan, to run seconds of samples ahead.
constexpr auto kForceAfter = std::chrono::milliseconds(500);

using chains::Chain;

class MixedChainForce : public modelapi::ScenarioApi, public testing::WithParamInterface<Chain> {};

TEST_P(MixedChainForce, AForceAheadOfAMembersTriggerScanBringsAnAlignedForcedRecord) {
    withWatchdog("a force ahead of a member's trigger scan", std::chrono::seconds(300), [this] {
        const std::vector<uint32_t>& serials = GetParam().serials;
        served = std::make_unique<ServedScenario>(chains::cabledChain(serials, 0.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
        square::FirstChannels opened;
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        // The first VK7 in the combined numbering, which follows the library's order of the members.
        std::vector<uint32_t> members(opened.first.size());
        ASSERT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combined, members.data(),
                                                  static_cast<uint32_t>(members.size())),
                  members.size());
        std::size_t vk7 = 0;
        while (chains::isVk8(members.at(vk7)))
            ++vk7;
        const uint16_t armed = opened.first[vk7];
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, -1.0);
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
        square::expectSameEdges(records, 0, kHalfPeriod);
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, MixedChainForce,
                         testing::Values(Chain{"Vk8Vk7", {chains::kVk8, chains::kVk7}},
                                         Chain{"Vk7Vk8", {chains::kVk7, chains::kVk8}},
                                         Chain{"Vk8Vk7Vk7", {chains::kVk8, chains::kVk7, chains::kVk7 + 1}},
                                         Chain{"Vk7Vk7Vk8", {chains::kVk7, chains::kVk7 + 1, chains::kVk8}}),
                         [](const testing::TestParamInfo<Chain>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mixedforce_test
