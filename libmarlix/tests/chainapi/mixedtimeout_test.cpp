// A mixed chain of cabled VK7 and VK8 at 100 MHz, a never-met trigger on the VK8's first channel and
// an AC-coupled second VK8 channel beside it: the trigger time-out brings the record, flagged timed
// out, with every member aligned. The AC coupling makes the emulated VK8 work out each sample of
// the wait, which its inputs' low-pass once did a block of samples per tap and sample for: the
// record came minutes late. Every member sees one square wave with one edge in the record, so a
// member shifted by whole periods cannot pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace mixedtimeout_test {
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
constexpr double kTimeOut = 0.1;

using chains::Chain;

class MixedChainTimeOut : public modelapi::ScenarioApi, public testing::WithParamInterface<Chain> {};

TEST_P(MixedChainTimeOut, TheTimeOutBringsAnAlignedRecordBesideAnAcCoupledChannel) {
    withWatchdog("a time-out beside an AC-coupled channel", std::chrono::seconds(300), [this] {
        const std::vector<uint32_t>& serials = GetParam().serials;
        served = std::make_unique<ServedScenario>(chains::cabledChain(serials, 1.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
        square::FirstChannels opened;
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        std::size_t vk8 = 0;
        while (!chains::isVk8(serials.at(vk8)))
            ++vk8;
        const uint16_t armed = opened.first[vk8];
        const auto ac = static_cast<uint16_t>(armed + 1);
        ScpChSetEnabled(scope, ac, 1);
        ASSERT_EQ(ScpChSetCoupling(scope, ac, MARLIX_COUPLING_AC_VOLTS), MARLIX_COUPLING_AC_VOLTS);
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, 0.0);
        ASSERT_EQ(ScpSetTriggerTimeOut(scope, kTimeOut), kTimeOut);
        ScpChTrSetEnabled(scope, armed, 1);
        ScpChTrSetKind(scope, armed, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, armed, 0, kNeverReached);

        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record; running " << int{ScpIsRunning(scope)};
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 1);
        EXPECT_EQ(ScpIsForceTriggered(scope), 0);
        EXPECT_EQ(ScpChTrIsTriggered(scope, armed), 0);
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        square::expectSameEdges(records, 0, kHalfPeriod);
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, MixedChainTimeOut,
                         testing::Values(Chain{"Vk8Vk7", {chains::kVk8, chains::kVk7}},
                                         Chain{"Vk7Vk8", {chains::kVk7, chains::kVk8}},
                                         Chain{"Vk8Vk7Vk7", {chains::kVk8, chains::kVk7, chains::kVk7 + 1}},
                                         Chain{"Vk7Vk7Vk8", {chains::kVk7, chains::kVk7 + 1, chains::kVk8}}),
                         [](const testing::TestParamInfo<Chain>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mixedtimeout_test
