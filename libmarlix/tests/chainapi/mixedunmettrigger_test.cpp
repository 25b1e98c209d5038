// A mixed chain of cabled VK7 and VK8, a never-met trigger on a VK7 member: a forced trigger or the
// trigger time-out brings the record, flagged as what took it, with every member aligned. Every
// member sees one square wave with one edge in the record, so a member shifted by whole periods
// cannot pass.
// - Forced, with emulated time running as fast as each member computes and no time-out: the force
//   comes once the VK8 master's clock has run far ahead of the VK7's trigger scan. The force once
//   lay where the master's clock stood, and the master waited for the VK7 to scan every sample up
//   to it, longer than any caller waits.
// - Timed out at 100 MHz in real time, an AC-coupled second VK8 channel in the record: the AC
//   coupling makes the emulated VK8 work out each sample of the wait, which its inputs' low-pass
//   once did a block of samples per tap and sample for: the record came minutes late.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace mixedunmettrigger_test {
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
constexpr double kTimeOut = 0.1;

using chains::Chain;

// What takes the record.
enum class Taker { Force, TimeOut };

struct Way {
    const char* name;
    Taker taker;
    double timeScale;  // of the emulated members' time; 0 as fast as each computes
};

using Case = std::tuple<Way, Chain>;

class MixedChainUnmetTrigger : public modelapi::ScenarioApi, public testing::WithParamInterface<Case> {};

TEST_P(MixedChainUnmetTrigger, ForceOrTimeOutBringsAnAlignedRecord) {
    const Way& way = std::get<0>(GetParam());
    const Chain& chain = std::get<1>(GetParam());
    withWatchdog("a record of an unmet trigger", std::chrono::seconds(300), [&] {
        served = std::make_unique<ServedScenario>(chains::cabledChain(chain.serials, way.timeScale));
        LibInit();
        LstUpdate();
        const uint32_t combined = chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
        square::FirstChannels opened;
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        // The combined numbering follows the library's order of the members, not the cable order.
        std::vector<uint32_t> members(opened.first.size());
        ASSERT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combined, members.data(),
                                                  static_cast<uint32_t>(members.size())),
                  members.size());
        std::size_t vk7 = 0;
        while (chains::isVk8(members.at(vk7)))
            ++vk7;
        const uint16_t armed = opened.first[vk7];
        if (way.taker == Taker::TimeOut) {
            std::size_t vk8 = 0;
            while (!chains::isVk8(members.at(vk8)))
                ++vk8;
            const auto ac = static_cast<uint16_t>(opened.first[vk8] + 1);
            ScpChSetEnabled(scope, ac, 1);
            ASSERT_EQ(ScpChSetCoupling(scope, ac, MARLIX_COUPLING_AC_VOLTS), MARLIX_COUPLING_AC_VOLTS);
        }
        ASSERT_EQ(ScpSetSampleFrequency(scope, kSampleFrequency), kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, 0.0);
        if (way.taker == Taker::TimeOut)
            ASSERT_EQ(ScpSetTriggerTimeOut(scope, kTimeOut), kTimeOut);
        else
            ScpSetTriggerTimeOut(scope, -1.0);
        ScpChTrSetEnabled(scope, armed, 1);
        ScpChTrSetKind(scope, armed, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, armed, 0, kNeverReached);

        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        if (way.taker == Taker::Force) {
            std::this_thread::sleep_for(kForceAfter);
            ASSERT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
        }
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record; running " << int{ScpIsRunning(scope)};
        EXPECT_EQ(ScpIsForceTriggered(scope), way.taker == Taker::Force ? 1 : 0);
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), way.taker == Taker::TimeOut ? 1 : 0);
        EXPECT_EQ(ScpChTrIsTriggered(scope, armed), 0);
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        square::expectSameEdges(records, 0, kHalfPeriod);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, MixedChainUnmetTrigger,
    testing::Combine(testing::Values(Way{"Forced", Taker::Force, 0.0}, Way{"TimedOut", Taker::TimeOut, 1.0}),
                     testing::Values(Chain{"Vk8Vk7", {chains::kVk8, chains::kVk7}},
                                     Chain{"Vk7Vk8", {chains::kVk7, chains::kVk8}},
                                     Chain{"Vk8Vk7Vk7", {chains::kVk8, chains::kVk7, chains::kVk7 + 1}},
                                     Chain{"Vk7Vk7Vk8", {chains::kVk7, chains::kVk7 + 1, chains::kVk8}})),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace mixedunmettrigger_test
