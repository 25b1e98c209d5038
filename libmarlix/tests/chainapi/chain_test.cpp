// Chains of cabled VK7 and VK8 instruments measure through the C interface as one combined
// instrument: every start succeeds, the record arrives, and a sine at one node wired to the inputs
// of every member changes sign at the same sample of every member's channels, whichever
// member's channel triggers, when the trigger is forced, and in stream mode; starts and stops in a
// row never fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenariosource.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk7/vk7instrument.h"
#include "emulator/vk8/scenariovk8.h"
#include "emulator/vk8/vk8board.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace chain_test {
namespace {

namespace Emulator = Marlix::Emulator;
using Marlix::Testing::ServedScenario;
using Marlix::Testing::chains::cabledChain;
using Marlix::Testing::chains::channelCountOf;

constexpr uint64_t kRecordLength = 5000;
constexpr double kVolts = 1.0;

struct Kind {
    const char* name;
    // The members in the order of their serial numbers, cabled in that order.
    std::vector<uint32_t> serials;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

// Every member's inputs at the terminal of one sine, without noise.
void driveAllWithSine(const ServedScenario& served, double hertz) {
    Emulator::ScenarioSource sine;
    sine.wave = Emulator::ScenarioSource::Wave::Sine;
    sine.amplitude = kVolts;
    sine.frequencyHz = hertz;
    sine.sourceOhms = 50.0;
    std::string error;
    const auto circuit = Emulator::parseCircuit("direct", "", error);
    ASSERT_TRUE(circuit) << error;
    auto path = std::make_shared<Emulator::AnaloguePath>(*circuit);
    path->setSource(sine);
    for (const auto& behind : served.plugged) {
        if (auto vk7 = std::dynamic_pointer_cast<Emulator::EmulatedVk7>(behind)) {
            for (uint8_t channel = 0; channel < 2; ++channel)
                vk7->setInputSource(channel, std::make_shared<Emulator::InputSource>(path, channel));
            vk7->setNoise(0.0, 0);
        } else {
            auto vk8 = std::dynamic_pointer_cast<Emulator::Vk8Board>(behind);
            ASSERT_TRUE(vk8);
            vk8->setSource(sine);
        }
    }
}

// The samples where each channel's record changes sign.
std::vector<std::vector<uint64_t>> signChanges(uint32_t scope, uint16_t channels, uint64_t length) {
    std::vector<std::vector<float>> data(channels, std::vector<float>(length));
    std::vector<float*> buffers;
    for (auto& channel : data)
        buffers.push_back(channel.data());
    EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, length), length)
        << LibGetLastStatusStr() << (ScpIsDataOverflow(scope) != 0 ? ", the stream overflowed" : "");
    std::vector<std::vector<uint64_t>> changes(channels);
    for (uint16_t ch = 0; ch < channels; ++ch)
        for (uint64_t i = 1; i < length; ++i)
            if ((data[ch][i - 1] < 0.0F) != (data[ch][i] < 0.0F))
                changes[ch].push_back(i);
    return changes;
}

// Each sign change of the first channel from a sample on, away from the record's end, lies within
// one sample of one in every other channel, and there is at least one.
void expectAligned(const std::vector<std::vector<uint64_t>>& changes, uint64_t from, uint64_t length) {
    std::size_t compared = 0;
    for (const uint64_t at : changes.at(0)) {
        if (at < std::max<uint64_t>(from, 2) || at + 2 > length)
            continue;
        ++compared;
        for (std::size_t ch = 1; ch < changes.size(); ++ch) {
            int64_t nearest = INT64_MAX;
            for (const uint64_t other : changes[ch]) {
                const int64_t apart = static_cast<int64_t>(other) - static_cast<int64_t>(at);
                if (std::llabs(apart) < std::llabs(nearest))
                    nearest = apart;
            }
            EXPECT_LE(std::llabs(nearest), 1) << "channel " << ch << ": the sign change nearest to sample " << at;
        }
    }
    EXPECT_GT(compared, 0u) << "no sign change in the record";
}

class Chain : public modelapi::ScenarioApi, public testing::WithParamInterface<Kind> {
  protected:

    // Plugs the chain and opens its combined instrument, every channel on at ±2 V, no trigger.
    void openChain(double timeScale = 1.0) {
        served = std::make_unique<ServedScenario>(cabledChain(GetParam().serials, timeScale));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u);
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        channels = ScpGetChannelCount(scope);
        firstChannels.clear();
        uint16_t first = 0;
        for (const uint32_t serial : GetParam().serials) {
            firstChannels.push_back(first);
            first = static_cast<uint16_t>(first + channelCountOf(serial));
        }
        ASSERT_EQ(channels, first);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetRange(scope, ch, 2.0 * kVolts);
            ScpChTrSetEnabled(scope, ch, 0);
        }
    }

    // The mode at about the sample frequency, the sine's periods a record as given.
    // Returns the sample frequency taken.
    double setUp(uint32_t mode, double sampleFrequency, double periodsPerRecord,
                 uint64_t recordLength = kRecordLength) {
        ScpSetMeasureMode(scope, mode);
        const double taken = ScpSetSampleFrequency(scope, sampleFrequency);
        length = ScpSetRecordLength(scope, recordLength);
        driveAllWithSine(*served, periodsPerRecord * taken / static_cast<double>(length));
        return taken;
    }

    uint16_t channels = 0;
    uint64_t length = kRecordLength;
    std::vector<uint16_t> firstChannels;  // of each member, in combined numbering
};

TEST_P(Chain, BlockRecordsAlignedForEachTriggeringMemberAndAForcedTrigger) {
    withWatchdog("chain block", std::chrono::seconds(300), [this] {
        openChain();
        std::vector<double> taken;
        // At 20 MHz the stamp counters wrap within a few milliseconds: a trigger after the wrap aligns
        // only where every member counts on the same period.
        for (const double sampleFrequency : {1e6, 5e6, 20e6}) {
            // Two periods a record: the samples from the trigger on hold two of its zeros.
            taken.push_back(setUp(MARLIX_MEASUREMODE_BLOCK, sampleFrequency, 2.0));
            ScpSetPreSampleRatio(scope, 0.5);
            ScpSetTriggerTimeOut(scope, 10.0);
            // Each member's first channel triggers in turn, then a forced trigger; each twice, as a
            // chain of VK8 synchronises at the second start with unchanged settings.
            for (std::size_t turn = 0; turn < 2 * (firstChannels.size() + 1); ++turn) {
                const std::size_t member = turn / 2;
                const bool forced = member == firstChannels.size();
                SCOPED_TRACE(std::to_string(taken.back()) + " Hz, " +
                             (forced ? std::string("forced") : "trigger on member " + std::to_string(member)));
                for (uint16_t ch = 0; ch < channels; ++ch)
                    ScpChTrSetEnabled(scope, ch, !forced && ch == firstChannels[member] ? 1 : 0);
                if (!forced) {
                    ScpChTrSetKind(scope, firstChannels[member], MARLIX_TRIGGERKIND_RISING_EDGE);
                    ScpChTrSetLevel(scope, firstChannels[member], 0, 0.5);
                }
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
                if (forced)
                    ScpForceTrigger(scope);
                ASSERT_TRUE(Marlix::Testing::waitForData(scope));
                // The zeros from the trigger on: those before it are not what this test is about.
                expectAligned(signChanges(scope, channels, length), length / 2 - 1, length);
            }
        }
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end()) << "three sample frequencies";
    });
}

// One stream a chain: the combined stream's pairing of a stream after a stop is another matter.
// The members' rings hold 32 blocks, a fraction of a second at these rates, and a loaded machine (a
// sanitizer, two cores) can hold up a member's first block or the read that long: the stream then
// overflows before the read. Blocks ten times as long, in emulated time ten times as slow, give
// them seconds.
TEST_P(Chain, StreamRecordsAligned) {
    withWatchdog("chain stream", std::chrono::seconds(300), [this] {
        for (const double sampleFrequency : {1e6, 5e6}) {
            SCOPED_TRACE(sampleFrequency);
            openChain(10.0);
            setUp(MARLIX_MEASUREMODE_STREAM, sampleFrequency, 10.0, 10 * kRecordLength);
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            ASSERT_TRUE(Marlix::Testing::waitForData(scope));
            expectAligned(signChanges(scope, channels, length), 0, length);
            ScpStop(scope);
            unplug();
        }
    });
}

// A normal run keeps the count small; the long run of a hundred rounds and more is made by hand.
TEST_P(Chain, StartsAndStopsInARow) {
    withWatchdog("chain rounds", std::chrono::seconds(300), [this] {
        openChain();
        setUp(MARLIX_MEASUREMODE_BLOCK, 1e6, 2.0);
        ScpSetTriggerTimeOut(scope, 0.0);
        const int rounds = stressRounds(20);
        for (int round = 0; round < rounds; ++round) {
            ASSERT_EQ(ScpStart(scope), 1) << "round " << round << ": " << LibGetLastStatusStr();
            ASSERT_TRUE(Marlix::Testing::waitForData(scope)) << "round " << round;
            ScpStop(scope);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, Chain,
                         testing::Values(Kind{"TwoVk7", {27001, 27002}}, Kind{"ThreeVk7", {27001, 27002, 27003}},
                                         Kind{"TwoVk8", {25001, 25002}}, Kind{"Vk8Vk7", {25001, 27001}},
                                         Kind{"ThreeMixed", {25001, 27001, 27002}}),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chain_test
