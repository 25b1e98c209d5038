// A chain of VK8 synchronises its members at a block start after the first, from each member's first
// enabled channel. A member's channel that measures resistance takes part like any other: the start
// succeeds and the voltage channels' records arrive aligned, also when a member measures nothing but
// resistance. Every voltage channel sees one square wave whose edges lie 0.75 records apart, so a
// record shifted by whole periods cannot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "chainscenarios.h"
#include "dataready.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "watchdog.h"

namespace syncresistance_test {
namespace {

namespace square = Marlix::Testing::square;
using Marlix::Testing::ServedScenario;

constexpr double kSampleFrequency = 5e6;
constexpr uint64_t kRecordLength = 5000;
constexpr double kPreSampleRatio = 0.5;
constexpr int64_t kHalfPeriod = kRecordLength * 3 / 4;
constexpr double kRange = 2.0;
constexpr double kOhmRange = 1000.0;
constexpr uint16_t kVk8Channels = 4;

using Marlix::Testing::chains::Chain;

// The last member's first channel measures resistance; its second channel measures the square too,
// or the member measures nothing else.
struct Case {
    const char* name;
    bool alsoVolts;
};

using Param = std::tuple<Chain, Case>;

void PrintTo(const Param& param, std::ostream* out) {
    *out << std::get<0>(param).name << ", " << std::get<1>(param).name;
}

class SyncResistance : public modelapi::ScenarioApi, public testing::WithParamInterface<Param> {
  protected:
    void openChain() {
        const std::vector<uint32_t>& serials = std::get<0>(GetParam()).serials;
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(serials, 1.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u) << "no chain found";
        ASSERT_NO_FATAL_FAILURE(square::openOnFirstChannels(combined, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
        ASSERT_EQ(opened.channels, kVk8Channels * serials.size());
        const double taken = ScpSetSampleFrequency(scope, kSampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(scope, kPreSampleRatio);
        ScpSetTriggerTimeOut(scope, 10.0);
        ScpChTrSetEnabled(scope, 0, 1);
        ScpChTrSetKind(scope, 0, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, 0, 0, 0.5);
        ASSERT_NO_FATAL_FAILURE(square::driveAllWithSquare(*served, taken / (2.0 * kHalfPeriod), taken));
    }

    // The last member's first channel to resistance; when asked, every member's second channel on
    // in volts, so that all members sample as many channels. Returns the voltage channels.
    std::vector<uint16_t> measureResistance(bool alsoVolts) {
        const uint16_t first = opened.first.back();
        EXPECT_EQ(ScpChSetCoupling(scope, first, MARLIX_COUPLING_RESISTANCE), MARLIX_COUPLING_RESISTANCE)
            << LibGetLastStatusStr();
        ScpChSetRange(scope, first, kOhmRange);
        std::vector<uint16_t> volts(opened.first.begin(), opened.first.end() - 1);
        if (!alsoVolts)
            return volts;
        for (const uint16_t memberFirst : opened.first) {
            const auto second = static_cast<uint16_t>(memberFirst + 1);
            ScpChSetEnabled(scope, second, 1);
            ScpChSetCoupling(scope, second, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetRange(scope, second, kRange);
            volts.push_back(second);
        }
        return volts;
    }

    // One record, started and fetched whole: the voltage channels' edges alike, the trigger's
    // rising edge in the middle.
    void expectAlignedRecord(const std::vector<uint16_t>& volts) {
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(300))) << "the record never arrived";
        std::vector<std::vector<float>> data(opened.channels, std::vector<float>(kRecordLength));
        std::vector<float*> buffers;
        for (auto& channel : data)
            buffers.push_back(channel.data());
        ASSERT_EQ(ScpGetData(scope, buffers.data(), opened.channels, 0, kRecordLength), kRecordLength)
            << LibGetLastStatusStr();
        std::vector<std::vector<float>> records;
        for (const uint16_t ch : volts)
            records.push_back(data[ch]);
        const auto pre = static_cast<uint64_t>(kPreSampleRatio * static_cast<double>(kRecordLength));
        ASSERT_NO_FATAL_FAILURE(square::expectTheTriggersEdgeAlone(scope, records, pre, kHalfPeriod));
        ScpStop(scope);
    }

    square::FirstChannels opened;
};

TEST_P(SyncResistance, ChainWithAResistanceChannelStartsAgainAligned) {
    withWatchdog("sync with resistance", std::chrono::seconds(300), [this] {
        ASSERT_NO_FATAL_FAILURE(openChain());
        const std::vector<uint16_t> volts = measureResistance(std::get<1>(GetParam()).alsoVolts);
        // The first start has no previous sample frequency to synchronise at; the second does.
        ASSERT_NO_FATAL_FAILURE(expectAlignedRecord(volts)) << "first start";
        ASSERT_NO_FATAL_FAILURE(expectAlignedRecord(volts)) << "second start";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chains, SyncResistance,
    testing::Combine(testing::Values(Chain{"TwoVk8", {25001, 25002}}, Chain{"ThreeVk8", {25001, 25002, 25003}}),
                     testing::Values(Case{"VoltsBesides", true}, Case{"ResistanceOnly", false})),
    [](const testing::TestParamInfo<Param>& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace syncresistance_test
