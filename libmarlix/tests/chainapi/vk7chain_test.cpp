// Chains of cabled VK7 instruments measure through the C interface as one combined instrument: every
// start succeeds, the record arrives, and a square wave at one node wired to both inputs of every
// member changes sign at the same sample of every member's channels, whichever member's channel
// triggers, when the trigger is forced, and in stream mode; a hundred starts and stops in a row
// never fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenariosource.h"
#include "emulator/vk7/vk7instrument.h"
#include "libmarlix.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace vk7chain_test {
namespace {

namespace Emulator = Marlix::Emulator;
using Marlix::Testing::ServedScenario;

constexpr uint32_t kFirst = 27001;
constexpr uint32_t kSecond = 27002;
constexpr uint32_t kThird = 27003;
constexpr uint32_t kCombinedProduct = 2;
constexpr uint64_t kRecordLength = 5000;
constexpr double kVolts = 1.0;

// Two VK7 cabled in a row, or three.
Emulator::Scenario chainOf(std::size_t members) {
    using Marlix::Testing::vk12::joinedScenarios;
    using Marlix::Testing::vk12::renumbered;
    Emulator::Scenario scenario = Marlix::Testing::shippedScenario("vk7-chain-of-two.ini");
    if (members == 3) {
        scenario = joinedScenarios({scenario, renumbered("vk7.ini", kFirst, kThird)});
        scenario.cables.push_back(Emulator::Cable{{kSecond, 1}, {kThird, 0}});
    }
    return scenario;
}

// Every member's inputs at one node: the terminal of a square wave of the given period, which a
// direct circuit carries to both inputs.
void driveAllWithSquare(const ServedScenario& served, double hertz) {
    std::string error;
    const auto circuit = Emulator::parseCircuit("direct", "", error);
    ASSERT_TRUE(circuit) << error;
    auto path = std::make_shared<Emulator::AnaloguePath>(*circuit);
    Emulator::ScenarioSource square;
    square.wave = Emulator::ScenarioSource::Wave::Square;
    square.amplitude = kVolts;
    square.frequencyHz = hertz;
    square.sourceOhms = 50.0;
    path->setSource(square);
    for (const auto& behind : served.plugged) {
        auto vk7 = std::dynamic_pointer_cast<Emulator::EmulatedVk7>(behind);
        ASSERT_TRUE(vk7);
        for (uint8_t channel = 0; channel < 2; ++channel)
            vk7->setInputSource(channel, std::make_shared<Emulator::InputSource>(path, channel));
        vk7->setNoise(0.0, 0);
    }
}

bool waitForData(uint32_t scope) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ScpIsDataReady(scope) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The samples where each channel's record changes sign.
std::vector<std::vector<uint64_t>> signChanges(uint32_t scope, uint16_t channels) {
    std::vector<std::vector<float>> data(channels, std::vector<float>(kRecordLength));
    std::vector<float*> buffers;
    for (auto& channel : data)
        buffers.push_back(channel.data());
    EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kRecordLength), kRecordLength) << LibGetLastStatusStr();
    std::vector<std::vector<uint64_t>> changes(channels);
    for (uint16_t ch = 0; ch < channels; ++ch)
        for (uint64_t i = 1; i < kRecordLength; ++i)
            if ((data[ch][i - 1] < 0.0F) != (data[ch][i] < 0.0F))
                changes[ch].push_back(i);
    return changes;
}

// Each sign change of the first channel from a sample on, away from the record's end, lies within
// one sample of one in every other channel, and there is at least one.
void expectAligned(const std::vector<std::vector<uint64_t>>& changes, uint64_t from) {
    std::size_t compared = 0;
    for (const uint64_t at : changes.at(0)) {
        if (at < std::max<uint64_t>(from, 2) || at + 2 > kRecordLength)
            continue;
        ++compared;
        for (std::size_t ch = 1; ch < changes.size(); ++ch) {
            bool near = false;
            for (const uint64_t other : changes[ch])
                near = near || (other + 1 >= at && other <= at + 1);
            EXPECT_TRUE(near) << "channel " << ch << " has no sign change near sample " << at;
        }
    }
    EXPECT_GT(compared, 0u) << "no sign change in the record";
}

class Vk7Chain : public testing::TestWithParam<std::size_t> {
  protected:
    void TearDown() override {
        if (scope != 0)
            ObjClose(scope);
        scope = 0;
        while (LibIsInitialized() != 0)
            LibExit();
        served.reset();
    }

    // Plugs the chain and opens its combined instrument, every channel on at ±2 V.
    void openChain() {
        served = std::make_unique<ServedScenario>(chainOf(GetParam()));
        LibInit();
        LstUpdate();
        uint32_t combined = 0;
        for (uint32_t i = 0; i < LstGetCount(); ++i)
            if (LstDevGetProductId(MARLIX_IDKIND_INDEX, i) == kCombinedProduct)
                combined = LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i);
        ASSERT_NE(combined, 0u);
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        channels = ScpGetChannelCount(scope);
        ASSERT_EQ(channels, 2 * GetParam());
        for (uint16_t ch = 0; ch < channels; ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, MARLIX_COUPLING_DC_VOLTS);
            ScpChSetRange(scope, ch, 2.0 * kVolts);
            ScpChTrSetEnabled(scope, ch, 0);
        }
    }

    // Block mode at the sample frequency with the square's period half a record long, so that the
    // samples from the trigger on hold two of its edges.
    void blockAt(double sampleFrequency) {
        ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_BLOCK);
        ScpSetSampleFrequency(scope, sampleFrequency);
        ASSERT_EQ(ScpGetSampleFrequency(scope), sampleFrequency);
        ScpSetRecordLength(scope, kRecordLength);
        ScpSetPreSampleRatio(scope, 0.5);
        ScpSetTriggerTimeOut(scope, 10.0);
        driveAllWithSquare(*served, 2.0 * sampleFrequency / static_cast<double>(kRecordLength));
    }

    std::unique_ptr<ServedScenario> served;
    uint32_t scope = 0;
    uint16_t channels = 0;
};

TEST_P(Vk7Chain, BlockRecordsAlignedForEachTriggeringMemberAndAForcedTrigger) {
    withWatchdog("vk7 chain block", std::chrono::seconds(300), [this] {
        openChain();
        for (const double sampleFrequency : {1e6, 10e6, 50e6}) {
            blockAt(sampleFrequency);
            for (uint16_t trigger = 0; trigger <= channels; trigger = static_cast<uint16_t>(trigger + 2)) {
                const bool forced = trigger == channels;
                SCOPED_TRACE(std::to_string(sampleFrequency) + " Hz, " +
                             (forced ? std::string("forced") : "trigger on channel " + std::to_string(trigger)));
                for (uint16_t ch = 0; ch < channels; ++ch)
                    ScpChTrSetEnabled(scope, ch, ch == trigger ? 1 : 0);
                if (!forced) {
                    ScpChTrSetKind(scope, trigger, MARLIX_TRIGGERKIND_RISING_EDGE);
                    ScpChTrSetLevel(scope, trigger, 0, 0.5);
                }
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
                if (forced)
                    ScpForceTrigger(scope);
                ASSERT_TRUE(waitForData(scope));
                // The edges from the trigger on: those before it are not what this test is about.
                expectAligned(signChanges(scope, channels), kRecordLength / 2 - 1);
            }
        }
    });
}

// One stream a chain: the combined stream's pairing of a stream after a stop is another matter.
TEST_P(Vk7Chain, StreamRecordsAligned) {
    withWatchdog("vk7 chain stream", std::chrono::seconds(300), [this] {
        for (const double sampleFrequency : {1e6, 5e6}) {
            SCOPED_TRACE(sampleFrequency);
            openChain();
            ScpSetMeasureMode(scope, MARLIX_MEASUREMODE_STREAM);
            ScpSetSampleFrequency(scope, sampleFrequency);
            ScpSetRecordLength(scope, kRecordLength);
            driveAllWithSquare(*served, sampleFrequency / static_cast<double>(kRecordLength));
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            ASSERT_TRUE(waitForData(scope));
            expectAligned(signChanges(scope, channels), 0);
            ScpStop(scope);
            TearDown();
        }
    });
}

TEST_P(Vk7Chain, HundredStartsAndStops) {
    withWatchdog("vk7 chain rounds", std::chrono::seconds(300), [this] {
        openChain();
        blockAt(1e6);
        ScpSetTriggerTimeOut(scope, 0.0);
        for (int round = 0; round < 100; ++round) {
            ASSERT_EQ(ScpStart(scope), 1) << "round " << round << ": " << LibGetLastStatusStr();
            ASSERT_TRUE(waitForData(scope)) << "round " << round;
            ScpStop(scope);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Members, Vk7Chain, testing::Values(std::size_t{2}, std::size_t{3}));

}  // namespace
}  // namespace vk7chain_test
