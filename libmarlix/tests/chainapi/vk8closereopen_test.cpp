// A chain of VK8 closed while its measurement runs, and opened again: the first start after the
// reopen is taken, synchronising the members when the rate differs from the last start's, and its
// record is aligned. The members compute as fast as they can (TimeScale=0), as where a reopened
// chain's synchronisation once failed. Every member sees one square wave whose edges lie 0.75
// records apart, so a member shifted by whole periods cannot pass.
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

namespace vk8closereopen_test {
namespace {

namespace chains = Marlix::Testing::chains;
namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

constexpr double kSampleFrequency = 1e6;
constexpr uint64_t kRecordLength = 5000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// Above the square wave's top.
constexpr double kNeverReached = 0.99;

// How the measurement that the close cuts off runs.
struct CutOff {
    const char* name;
    double sampleFrequency;  // another than the one measured after makes the reopened chain synchronise
    double triggerTimeOut;   // -1: the never-met trigger holds the record open
    bool newRateWhileRunning;
    std::chrono::milliseconds closeAfter;
};

const CutOff kCutOffs[] = {
    {"waiting for its trigger, same rate", kSampleFrequency, -1.0, false, std::chrono::milliseconds(20)},
    {"waiting for its trigger, another rate", 2 * kSampleFrequency, -1.0, false,
     std::chrono::milliseconds(20)},
    {"at once after its start", 500e3, -1.0, false, std::chrono::milliseconds(0)},
    {"given a new rate while it runs", 2 * kSampleFrequency, -1.0, true, std::chrono::milliseconds(5)},
    {"its time-out's force in flight", 2 * kSampleFrequency, 0.001, false, std::chrono::milliseconds(1)},
};

class Vk8CloseReopen : public modelapi::ScenarioApi, public testing::WithParamInterface<chains::Chain> {
  protected:
    // Block mode on each member's first channel, the master's first channel armed at the level
    // given, the rate given.
    void openChain(double sampleFrequency, double level, double triggerTimeOut) {
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        ASSERT_EQ(ScpSetSampleFrequency(scope, sampleFrequency), sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ScpSetTriggerTimeOut(scope, triggerTimeOut);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, level);
    }

    void closeMidRecord(const CutOff& cutOff) {
        ASSERT_NO_FATAL_FAILURE(openChain(cutOff.sampleFrequency, kNeverReached, cutOff.triggerTimeOut));
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        std::this_thread::sleep_for(cutOff.closeAfter);
        if (cutOff.newRateWhileRunning)
            ScpSetSampleFrequency(scope, 100e3);
        ObjClose(scope);
        scope = 0;
    }

    // The first start after the reopen: a record at the square's rate that the master's edge took.
    void expectFirstRecordAligned() {
        ASSERT_NO_FATAL_FAILURE(openChain(kSampleFrequency, 0.5, 10.0));
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "no record; running " << int{ScpIsRunning(scope)};
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0);
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * static_cast<double>(kRecordLength));
        ASSERT_NO_FATAL_FAILURE(square::expectTheTriggersEdgeAlone(scope, records, pre, kHalfPeriod));
        ObjClose(scope);
        scope = 0;
    }

    uint32_t combined = 0;
    square::FirstChannels opened;
};

TEST_P(Vk8CloseReopen, TheFirstRecordAfterACloseMidRecordIsAligned) {
    withWatchdog("a VK8 chain closed mid-record", std::chrono::seconds(600), [this] {
        served = std::make_unique<ServedScenario>(chains::cabledChain(GetParam().serials, 0.0));
        LibInit();
        LstUpdate();
        combined = chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(
            square::driveAllWithSquare(*served, kSampleFrequency / (2.0 * kHalfPeriod), kSampleFrequency));
        for (const CutOff& cutOff : kCutOffs) {
            SCOPED_TRACE(std::string("closed ") + cutOff.name);
            ASSERT_NO_FATAL_FAILURE(closeMidRecord(cutOff));
            ASSERT_NO_FATAL_FAILURE(expectFirstRecordAligned());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, Vk8CloseReopen,
    testing::Values(chains::Chain{"TwoVk8", {chains::kVk8, chains::kVk8 + 1}},
                    chains::Chain{"ThreeVk8", {chains::kVk8, chains::kVk8 + 1, chains::kVk8 + 2}}),
    [](const testing::TestParamInfo<chains::Chain>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk8closereopen_test
