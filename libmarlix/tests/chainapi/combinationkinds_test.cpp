// Every kind of combined instrument from outside. A stop a few milliseconds after the start ends
// the measurement, whether it came before or after the members completed, and the next start is
// taken: a member that reports a completion no data ready follows must not leave the instrument
// running. A refused start says why. One member's channel is fetched whole, whatever the caller
// asks of the others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace combinationkinds_test {
namespace {

namespace Emulator = Marlix::Emulator;
using namespace Marlix::Testing::vk12;

using Marlix::Testing::chains::kVk7;
using Marlix::Testing::chains::kVk8;
constexpr uint32_t kVk2d = 20001;

// Cabled chains are found by the library; VK12 pairs are built from the members' handles.
struct Combination {
    const char* name;
    std::vector<uint32_t> members;  // in chain order, or in the order given to the library
    std::size_t master;             // whose channel triggers: the others follow it
    bool vk12 = false;
};

void PrintTo(const Combination& combination, std::ostream* out) {
    *out << combination.name;
}

const char* vk12File(uint32_t serial) {
    switch (serial) {
        case kVk1First:
            return "vk1.ini";
        case kVk2First:
            return "vk2.ini";
        case kVk2d:
            return "vk2d.ini";
        default:
            return nullptr;
    }
}

// Two VK1 or VK2 instruments joined at "EXT 1", both on one 10 kHz sine.
Emulator::Scenario vk12Scenario(const std::vector<uint32_t>& members) {
    std::vector<Emulator::Scenario> parts;
    for (const uint32_t serial : members)
        parts.push_back(serial == kVk1Second ? renumbered("vk1.ini", kVk1First, kVk1Second)
                                             : Marlix::Testing::shippedScenario(vk12File(serial)));
    return cabledPair(parts, members[0], members[1]);
}

class QuickStop : public modelapi::ScenarioApi, public testing::WithParamInterface<Combination> {
  protected:
    void TearDown() override {
        for (const uint32_t handle : memberHandles)
            ObjClose(handle);
        ScenarioApi::TearDown();
    }

    void openCombined() {
        const Combination& combination = GetParam();
        served = std::make_unique<Marlix::Testing::ServedScenario>(
            combination.vk12 ? vk12Scenario(combination.members)
                             : Marlix::Testing::chains::cabledChain(combination.members));
        LibInit();
        LstUpdate();
        // Each member's channels follow those of the members before it; a member's handle tells
        // nothing once its instrument is combined.
        uint16_t first = 0;
        if (combination.vk12) {
            for (const uint32_t serial : combination.members) {
                memberHandles.push_back(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serial));
                ASSERT_NE(memberHandles.back(), 0u) << serial << ": " << LibGetLastStatusStr();
                firstChannels.push_back(first);
                first = static_cast<uint16_t>(first + ScpGetChannelCount(memberHandles.back()));
            }
            scope = LstCreateAndOpenCombinedDevice(memberHandles.data(),
                                                   static_cast<uint32_t>(memberHandles.size()));
        } else {
            for (const uint32_t serial : combination.members) {
                firstChannels.push_back(first);
                first = static_cast<uint16_t>(first + Marlix::Testing::chains::channelCountOf(serial));
            }
            const uint32_t combined = Marlix::Testing::chains::combinedSerial();
            ASSERT_NE(combined, 0u) << "no chain found";
            scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
        }
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        ASSERT_EQ(first, ScpGetChannelCount(scope));
        masterChannel = firstChannels.at(combination.master);
    }

    // Block mode at 1 MHz, records of a millisecond, a rising edge on the master's first channel and
    // a time-out of 2 ms where no edge comes: a measurement ends about as soon as the stops come.
    void setUpBlock() {
        ScpSetMeasureMode(scope, modelapi::kBlock);
        ScpSetSampleFrequency(scope, 1e6);
        ScpSetRecordLength(scope, 1000);
        ScpSetPreSampleRatio(scope, 0.0);
        ScpSetTriggerTimeOut(scope, 2e-3);
        for (uint16_t ch = 0; ch < ScpGetChannelCount(scope); ++ch) {
            ScpChSetEnabled(scope, ch, 1);
            ScpChSetCoupling(scope, ch, modelapi::kDcVolts);
            ScpChSetRange(scope, ch, 2.0);
            ScpChTrSetEnabled(scope, ch, ch == masterChannel ? 1 : 0);
        }
        ScpChTrSetKind(scope, masterChannel, MARLIX_TRIGGERKIND_RISING_EDGE);
        ScpChTrSetLevel(scope, masterChannel, 0, 0.5);
    }

    std::vector<uint32_t> memberHandles;
    std::vector<uint16_t> firstChannels;  // of each member
    uint16_t masterChannel = 0;
};

// A normal run keeps the count small; LIBCORE_STRESS_ROUNDS=100 makes the long run.
TEST_P(QuickStop, EveryStopEndsTheMeasurementAndTheNextStartIsTaken) {
    withWatchdog("quick stops", std::chrono::seconds(300), [this] {
        ASSERT_NO_FATAL_FAILURE(openCombined());
        setUpBlock();
        const int rounds = stressRounds(24);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
            const uint8_t stopped = ScpStop(scope);
            const int32_t status = LibGetLastStatus();
            ASSERT_EQ(ScpIsRunning(scope), 0)
                << "the stop answered " << int{stopped} << " and left it running";
            if (stopped == 0) {
                EXPECT_EQ(status, MARLIX_STATUS_UNSUCCESSFUL);
                EXPECT_EQ(ScpIsDataReady(scope), 1) << "a stop that answers false found it ended on its own";
            }
        }
    });
}

using RefusedStart = QuickStop;

// Each refusal names its reason, read right after the call: a measurement running, no channel on,
// a member gone.
TEST_P(RefusedStart, SaysWhy) {
    withWatchdog("refused starts", std::chrono::seconds(300), [this] {
        ASSERT_NO_FATAL_FAILURE(openCombined());
        setUpBlock();
        ScpSetTriggerTimeOut(scope, -1.0);
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_MEASUREMENT_RUNNING);
        // The channel trigger may have taken the record meanwhile: the stop then answers false,
        // and ends the measurement either way.
        ScpStop(scope);
        ASSERT_EQ(ScpIsRunning(scope), 0);

        const uint16_t channels = ScpGetChannelCount(scope);
        for (uint16_t ch = 0; ch < channels; ++ch)
            ScpChSetEnabled(scope, ch, 0);
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
        for (uint16_t ch = 0; ch < channels; ++ch)
            ScpChSetEnabled(scope, ch, 1);

        served->bus->unplug(served->bus->devices().back());
        ASSERT_TRUE(waitUntil([this] { return ObjIsRemoved(scope) != 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(ScpStart(scope), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    });
}

using MemberChannels = QuickStop;

// A record taken at once of one member's first channel: with every other channel off, and with
// every channel on and only that one asked for. A member asked for nothing fails no fetch.
TEST_P(MemberChannels, OneMembersChannelAloneIsFetchedWhole) {
    static constexpr uint32_t kLength = 1000;
    withWatchdog("one member's channel", std::chrono::seconds(300), [this] {
        ASSERT_NO_FATAL_FAILURE(openCombined());
        setUpBlock();
        ScpSetTriggerTimeOut(scope, 0.0);
        const uint16_t channels = ScpGetChannelCount(scope);
        for (std::size_t member = 0; member < firstChannels.size(); ++member) {
            for (const bool othersOn : {false, true}) {
                const uint16_t asked = firstChannels[member];
                SCOPED_TRACE("member " + std::to_string(member) +
                             (othersOn ? ", every channel on" : ", alone"));
                for (uint16_t ch = 0; ch < channels; ++ch) {
                    ScpChSetEnabled(scope, ch, othersOn || ch == asked ? 1 : 0);
                    ScpChTrSetEnabled(scope, ch, 0);
                }
                ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
                ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(60))) << "no record";
                std::vector<float> record(kLength);
                std::vector<float*> buffers(channels, nullptr);
                buffers[asked] = record.data();
                EXPECT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kLength), kLength)
                    << LibGetLastStatusStr();
            }
        }
    });
}

const Combination kTwoVk7{"TwoVk7", {kVk7, kVk7 + 1}, 1};
const Combination kTwoVk8{"TwoVk8", {kVk8, kVk8 + 1}, 0};
const Combination kVk1Vk2{"Vk1Vk2", {kVk1First, kVk2First}, 1, true};

std::string nameOf(const testing::TestParamInfo<Combination>& info) {
    return info.param.name;
}

const auto kEveryKind = testing::Values(
    kTwoVk7, Combination{"ThreeVk7", {kVk7, kVk7 + 1, kVk7 + 2}, 1}, kTwoVk8,
    Combination{"ThreeVk8", {kVk8, kVk8 + 1, kVk8 + 2}, 0}, Combination{"Vk8Vk7", {kVk8, kVk7}, 0},
    Combination{"Vk7Vk8", {kVk7, kVk8}, 1}, Combination{"Vk8Vk7Vk7", {kVk8, kVk7, kVk7 + 1}, 0},
    Combination{"Vk7Vk7Vk8", {kVk7, kVk7 + 1, kVk8}, 2},
    Combination{"Vk1Vk1", {kVk1First, kVk1Second}, 1, true}, kVk1Vk2,
    Combination{"Vk2Vk2d", {kVk2First, kVk2d}, 1, true});

INSTANTIATE_TEST_SUITE_P(Kinds, QuickStop, kEveryKind, nameOf);
INSTANTIATE_TEST_SUITE_P(Kinds, MemberChannels, kEveryKind, nameOf);

// One of each start: a VK7 chain's, a VK8 chain's own (it may synchronise first), a VK12's.
INSTANTIATE_TEST_SUITE_P(Kinds, RefusedStart, testing::Values(kTwoVk7, kTwoVk8, kVk1Vk2), nameOf);

}  // namespace
}  // namespace combinationkinds_test
