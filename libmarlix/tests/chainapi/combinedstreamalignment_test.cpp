// The stream of a combined instrument keeps its members on the same instants, as its block records
// do: every block of every start shows each member's first channel with the same edges of one square
// wave whose half period is three quarters of a block, so a member shifted by whole periods, or by
// part of a block, cannot pass.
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

namespace combinedstreamalignment_test {
namespace {

using Marlix::Testing::ServedScenario;
using Marlix::Testing::square::expectSameEdges;
using Marlix::Testing::square::fetchFirstChannels;
using Marlix::Testing::square::openOnFirstChannels;

constexpr uint64_t kRecordLength = 10000;
constexpr double kHalfPeriodRecords = 0.75;
constexpr double kRange = 2.0;
constexpr int kStarts = 10;
constexpr int kBlocksAStart = 3;

struct Case {
    const char* name;
    std::vector<uint32_t> serials;  // in cable order
    double sampleFrequency;
    double timeScale;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CombinedStreamAlignment : public modelapi::ScenarioApi, public testing::WithParamInterface<Case> {
  protected:
    // Each member's first channel on, streaming blocks of kRecordLength.
    void openStream(uint32_t combined) {
        ASSERT_NO_FATAL_FAILURE(openOnFirstChannels(combined, modelapi::kStream, kRange, opened));
        scope = opened.scope;
        ASSERT_EQ(ScpSetSampleFrequency(scope, GetParam().sampleFrequency), GetParam().sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
    }

    // The next block: every member's first channel with the first member's edges.
    void expectAlignedBlock() {
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(120))) << "no data ready";
        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(fetchFirstChannels(opened, kRecordLength, records));
        expectSameEdges(records, 0, static_cast<int64_t>(kHalfPeriodRecords * static_cast<double>(kRecordLength)));
    }

    Marlix::Testing::square::FirstChannels opened;
};

TEST_P(CombinedStreamAlignment, EveryBlockOfEveryStartHoldsTheMembersOnTheSameInstants) {
    withWatchdog("combined stream alignment", std::chrono::seconds(600), [this] {
        const Case& c = GetParam();
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(c.serials, c.timeScale));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no combined instrument listed";
        ASSERT_NO_FATAL_FAILURE(openStream(combined));
        const double hertz = c.sampleFrequency / (2.0 * kHalfPeriodRecords * static_cast<double>(kRecordLength));
        ASSERT_NO_FATAL_FAILURE(Marlix::Testing::square::driveAllWithSquare(*served, hertz, c.sampleFrequency));
        for (int start = 0; start < kStarts; ++start) {
            ASSERT_EQ(ScpStart(scope), 1) << "start " << start << ": " << LibGetLastStatusStr();
            for (int block = 0; block < kBlocksAStart; ++block)
                ASSERT_NO_FATAL_FAILURE(expectAlignedBlock())
                    << "start " << start << ", block " << block;
            ScpStop(scope);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, CombinedStreamAlignment,
    // 5 MHz paced at a fifth of real time: the readers' load of the 1 MHz cases, which a sanitizer
    // build on two busy cores keeps up with; a stream that is not read in time overflows.
    testing::Values(Case{"TwoVk7At1MHz", {27001, 27002}, 1e6, 1.0},
                    Case{"TwoVk7At5MHzAtAFifthOfRealTime", {27001, 27002}, 5e6, 5.0},
                    Case{"ThreeVk7At1MHz", {27001, 27002, 27003}, 1e6, 1.0},
                    Case{"TwoVk7At1MHzAsFastAsTheyCompute", {27001, 27002}, 1e6, 0.0},
                    Case{"ThreeVk7At5MHzAsFastAsTheyCompute", {27001, 27002, 27003}, 5e6, 0.0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace combinedstreamalignment_test
