// Which member's trigger comes first decides a chain's record, however far each emulated member has
// worked out its samples. A slave's channel trigger shortly before the master's time-out: at the
// highest rate the slave's scan of its samples falls behind the clock, so the master's time-out is
// due before the slave has found its earlier edge; on an instrument the edge triggers the master
// through the cable, and the record is the edge's. Every member sees one square wave whose edges
// lie 0.75 records apart, so a record shifted by whole periods, or taken at another trigger, cannot
// pass.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace triggerorder_test {
namespace {

namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

// A rate at which an emulated member scans its samples slower than the clock.
constexpr double kSampleFrequency = 50e6;
constexpr uint64_t kRecordLength = 5000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
// Past the first rising edge after the arming, which comes within a period of the square.
constexpr double kTimeOutPeriods = 1.2;
constexpr int kRecords = 5;

using Marlix::Testing::chains::Chain;

class TriggerOrder : public modelapi::ScenarioApi, public testing::WithParamInterface<Chain> {
  protected:
    // Each member's first channel on, the square on all.
    void openChain() {
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(GetParam().serials, 1.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        sampleFrequency = ScpSetSampleFrequency(scope, kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ASSERT_NO_FATAL_FAILURE(square::driveAllWithSquare(*served, sampleFrequency / (2.0 * kHalfPeriod), sampleFrequency));
    }

    // A rising edge through the middle of the square on a member's first channel.
    void triggerOnRisingEdge(std::size_t member) {
        const uint16_t channel = opened.first.at(member);
        ScpChTrSetEnabled(scope, channel, 1);
        ScpChTrSetKind(scope, channel, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, channel, 0, 0.5);
    }

    // One record: taken by the channel trigger of the member given, its first rising edge at the
    // trigger on every member.
    void expectRecordOfTheEdge(std::size_t triggering) {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(300))) << "the record never arrived";
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), 0) << "the master timed out after a member's trigger";
        EXPECT_EQ(ScpChTrIsTriggered(scope, opened.first.at(triggering)), 1) << "the member's edge is not named";
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(square::fetchFirstChannels(opened, kRecordLength, records));
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * static_cast<double>(kRecordLength));
        const uint64_t from = pre - std::min(pre, ScpGetValidPreSampleCount(scope));
        square::expectSameEdges(records, from, kHalfPeriod);
        const std::vector<int64_t> edges = square::edgesOf(records.front(), from);
        const auto rising = std::find_if(edges.begin(), edges.end(), [&](int64_t edge) {
            return edge >= static_cast<int64_t>(pre);
        });
        ASSERT_NE(rising, edges.end()) << "no rising edge after the trigger:" << square::textOf(edges);
        EXPECT_LE(*rising - static_cast<int64_t>(pre), 1) << "the record is not the edge's:" << square::textOf(edges);
    }

    square::FirstChannels opened;
    double sampleFrequency = 0.0;
};

TEST_P(TriggerOrder, ASlavesEdgeBeforeTheMastersTimeOutTakesTheRecord) {
    withWatchdog("trigger order", std::chrono::seconds(900), [this] {
        ASSERT_NO_FATAL_FAILURE(openChain());
        const std::size_t slave = opened.first.size() - 1;
        ASSERT_NO_FATAL_FAILURE(triggerOnRisingEdge(slave));
        ScpSetTriggerTimeOut(scope, kTimeOutPeriods * 2.0 * kHalfPeriod / sampleFrequency);
        for (int record = 0; record < kRecords; ++record)
            ASSERT_NO_FATAL_FAILURE(expectRecordOfTheEdge(slave)) << "record " << record;
    });
}

INSTANTIATE_TEST_SUITE_P(Chains, TriggerOrder,
                         testing::Values(Chain{"TwoVk8", {25001, 25002}}, Chain{"ThreeVk8", {25001, 25002, 25003}},
                                         Chain{"Vk8Vk7Vk7", {25001, 27001, 27002}}),
                         [](const testing::TestParamInfo<Chain>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace triggerorder_test
