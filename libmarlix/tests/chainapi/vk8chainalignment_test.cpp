// A chain of VK8 aligns its members' records on its first start, which has no synchronisation, as on
// the starts after it, which synchronise once and then keep the offsets: at rates where the cables'
// few nanoseconds per member are samples, and with members that sample different numbers of
// channels, whose trigger points have different granularities. The master's channel triggers on a
// square wave whose edges lie 0.75 records apart, so a record shifted by whole periods cannot pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace vk8chainalignment_test {
namespace {

namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

constexpr uint64_t kRecordLength = 5000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// The first start, the one that synchronises, and one that keeps its offsets.
constexpr int kStarts = 3;

struct Case {
    const char* name;
    std::vector<uint32_t> serials;   // in cable order; the master is the first
    std::vector<uint16_t> channels;  // enabled per member, from its first on
    double sampleFrequency;          // asked for; a rate at least this is taken
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Vk8ChainAlignment : public modelapi::ScenarioApi, public testing::WithParamInterface<Case> {
  protected:
    void openChain() {
        const Case& c = GetParam();
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(c.serials, 1.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        ASSERT_EQ(opened.first.size(), c.channels.size());
        for (std::size_t m = 0; m < c.channels.size(); ++m) {
            for (uint16_t k = 1; k < c.channels[m]; ++k)
                ScpChSetEnabled(scope, static_cast<uint16_t>(opened.first[m] + k), 1);
        }
        const double taken = ScpSetSampleFrequency(scope, c.sampleFrequency);
        ASSERT_GE(taken, c.sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ScpSetTriggerTimeOut(scope, 10.0);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, 0.5);
        ASSERT_NO_FATAL_FAILURE(square::driveAllWithSquare(*served, taken / (2.0 * kHalfPeriod), taken));
    }

    // One record: every member's first channel with the master's edges, the trigger's in the middle.
    void expectAlignedRecord() {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(300))) << "the record never arrived";
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * static_cast<double>(kRecordLength));
        ASSERT_NO_FATAL_FAILURE(square::expectTheTriggersEdgeAlone(scope, records, pre, kHalfPeriod));
        ScpStop(scope);
    }

    square::FirstChannels opened;
};

TEST_P(Vk8ChainAlignment, MembersAlignOnTheFirstStartAndOnSynchronisedOnes) {
    withWatchdog("VK8 chain alignment", std::chrono::seconds(600), [this] {
        ASSERT_NO_FATAL_FAILURE(openChain());
        for (int start = 0; start < kStarts; ++start)
            ASSERT_NO_FATAL_FAILURE(expectAlignedRecord()) << "start " << start;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, Vk8ChainAlignment,
    testing::Values(Case{"TwoVk8At1GHz", {25001, 25002}, {1, 1}, 1e9},
                    Case{"ThreeVk8At1GHz", {25001, 25002, 25003}, {1, 1, 1}, 1e9},
                    Case{"ThreeVk8At200MHz", {25001, 25002, 25003}, {1, 1, 1}, 200e6},
                    Case{"OneChannelBesideTwo", {25001, 25002}, {1, 2}, 5e6},
                    Case{"TwoChannelsBesideOne", {25001, 25002}, {2, 1}, 5e6},
                    Case{"OneTwoAndFourChannels", {25001, 25002, 25003}, {1, 2, 4}, 5e6}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk8chainalignment_test
