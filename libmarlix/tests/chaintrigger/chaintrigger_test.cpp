// A combined instrument whose record no channel triggers: the master's time-out or a forced trigger
// while a channel trigger that never fires is armed on one member, and a record taken at once (a
// time-out of 0, no trigger). Every member's record arrives, whole, within a sample of the
// others', and the record's trigger flags say what triggered it. Each member's inputs see one
// square wave whose period is longer than the record, so that a record holds one or two of its
// edges and a record shifted by whole periods, or two pieces of signal joined, cannot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "libmarlix.h"
#include "scenarioapi.h"
#include "squarewave.h"
#include "vk12scenarios.h"
#include "watchdog.h"

namespace chaintrigger_test {
namespace {

namespace Emulator = Marlix::Emulator;
using Marlix::Testing::ServedScenario;

constexpr uint64_t kRecordLength = 5000;
// Half a period of the square wave: an edge every 0.75 records.
constexpr double kHalfPeriodRecords = 0.75;
constexpr double kRange = 2.0;
constexpr double kTimeOut = 0.005;
constexpr auto kForceAfter = std::chrono::milliseconds(10);
// Above the square wave's top, which lies at a quarter of the range's span from its middle.
constexpr double kNeverReached = 0.99;

enum class Trigger { TimeOut, Forced, AtOnce };

const char* nameOf(Trigger trigger) {
    switch (trigger) {
        case Trigger::TimeOut:
            return "time-out";
        case Trigger::Forced:
            return "forced";
        case Trigger::AtOnce:
            return "at once";
    }
    return "";
}

using Marlix::Testing::square::driveAllWithSquare;
using Marlix::Testing::square::expectSameEdges;
using Marlix::Testing::square::fetchFirstChannels;
using Marlix::Testing::square::openOnFirstChannels;

class CombinedTrigger : public modelapi::ScenarioApi {
  protected:
    void openCombined(uint32_t serialNumber) {
        ASSERT_NO_FATAL_FAILURE(openOnFirstChannels(serialNumber, modelapi::kBlock, kRange, opened));
        scope = opened.scope;
    }

    // 1 MHz, 10 MHz and the highest the members offer together, each with its square wave.
    std::vector<double> sampleFrequencies() const {
        return {1e6, 10e6, ScpGetSampleFrequencyMax(scope)};
    }

    // Every record of one sample frequency: at once, then the time-out and a forced trigger with the
    // never-reached trigger on each member in turn.
    void measureEachCase(double sampleFrequency) {
        const double taken = ScpSetSampleFrequency(scope, sampleFrequency);
        ASSERT_EQ(ScpSetRecordLength(scope, kRecordLength), kRecordLength);
        const double hertz = taken / (2.0 * kHalfPeriodRecords * static_cast<double>(kRecordLength));
        ASSERT_NO_FATAL_FAILURE(driveAllWithSquare(*served, hertz, taken));
        SCOPED_TRACE(std::to_string(taken) + " Hz");
        ASSERT_NO_FATAL_FAILURE(measureOne(Trigger::AtOnce, 0));
        for (std::size_t member = 0; member < opened.first.size(); ++member) {
            for (const Trigger trigger : {Trigger::TimeOut, Trigger::Forced})
                ASSERT_NO_FATAL_FAILURE(measureOne(trigger, member));
        }
    }

    void measureOne(Trigger trigger, std::size_t armedMember) {
        const bool atOnce = trigger == Trigger::AtOnce;
        const uint16_t armed = opened.first.at(armedMember);
        SCOPED_TRACE(std::string(nameOf(trigger)) +
                     (atOnce ? std::string() : ", never-reached trigger on member " + std::to_string(armedMember)));
        for (uint16_t ch = 0; ch < opened.channels; ++ch)
            ScpChTrSetEnabled(scope, ch, !atOnce && ch == armed ? 1 : 0);
        if (!atOnce) {
            ScpChTrSetKind(scope, armed, MARLIX_TRIGGERKIND_RISING_EDGE);
            ScpChTrSetLevel(scope, armed, 0, kNeverReached);
        }
        // Taken at once, a record has no samples before its trigger.
        const double ratio = atOnce ? 0.0 : 0.5;
        ScpSetPreSampleRatio(scope, ratio);
        ScpSetTriggerTimeOut(scope, trigger == Trigger::TimeOut ? kTimeOut : atOnce ? 0.0 : -1.0);

        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        if (trigger == Trigger::Forced) {
            std::this_thread::sleep_for(kForceAfter);
            EXPECT_EQ(ScpForceTrigger(scope), 1) << LibGetLastStatusStr();
        }
        // A sanitized emulator at the highest rates takes minutes for a record on a loaded machine.
        ASSERT_TRUE(Marlix::Testing::waitForData(scope, std::chrono::seconds(300))) << "the record never arrived";
        EXPECT_EQ(ScpIsTriggered(scope), 1);
        EXPECT_EQ(ScpIsTimeOutTriggered(scope), trigger == Trigger::Forced ? 0 : 1);
        EXPECT_EQ(ScpIsForceTriggered(scope), trigger == Trigger::Forced ? 1 : 0);
        if (!atOnce) {
            EXPECT_EQ(ScpChTrIsTriggered(scope, armed), 0);
        }

        std::vector<std::vector<float>> records;
        ASSERT_NO_FATAL_FAILURE(fetchFirstChannels(opened, kRecordLength, records));
        const auto pre = static_cast<uint64_t>(ratio * static_cast<double>(kRecordLength));
        const uint64_t valid = ScpGetValidPreSampleCount(scope);
        const auto half = static_cast<int64_t>(kHalfPeriodRecords * static_cast<double>(kRecordLength));
        expectSameEdges(records, pre - std::min(pre, valid), half);
    }

    Marlix::Testing::square::FirstChannels opened;
};

// Cabled VK7 and VK8 instruments --------------------------------------------------------------------

struct Kind {
    const char* name;
    // The members in chain order, cabled in that order.
    std::vector<uint32_t> serials;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

class ChainTrigger : public CombinedTrigger, public testing::WithParamInterface<Kind> {};

TEST_P(ChainTrigger, EveryMembersRecordArrivesWholeAndAlignedWithoutAChannelFiring) {
    withWatchdog("chain trigger cases", std::chrono::seconds(3600), [this] {
        // At a time scale of 1 the members share emulated time.
        served = std::make_unique<ServedScenario>(Marlix::Testing::chains::cabledChain(GetParam().serials, 1.0));
        LibInit();
        LstUpdate();
        const uint32_t combined = Marlix::Testing::chains::combinedSerial();
        ASSERT_NE(combined, 0u);
        ASSERT_NO_FATAL_FAILURE(openCombined(combined));
        for (const double sampleFrequency : sampleFrequencies())
            ASSERT_NO_FATAL_FAILURE(measureEachCase(sampleFrequency));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChainTrigger,
    testing::Values(Kind{"TwoVk7", {27001, 27002}}, Kind{"ThreeVk7", {27001, 27002, 27003}},
                    Kind{"TwoVk8", {25001, 25002}}, Kind{"ThreeVk8", {25001, 25002, 25003}},
                    Kind{"Vk8Vk7", {25001, 27001}}, Kind{"Vk7Vk8", {27001, 25001}},
                    Kind{"Vk8Vk7Vk7", {25001, 27001, 27002}}, Kind{"Vk7Vk7Vk8", {27001, 27002, 25001}}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// VK1 and VK2 instruments joined at their "EXT 1" connectors ------------------------------------------

struct Pair {
    const char* name;
    std::vector<const char*> files;
    uint32_t first;
    uint32_t second;  // the master
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

class Vk12Trigger : public CombinedTrigger, public testing::WithParamInterface<Pair> {};

TEST_P(Vk12Trigger, EveryMembersRecordArrivesWholeAndAlignedWithoutAChannelFiring) {
    withWatchdog("VK12 trigger cases", std::chrono::seconds(900), [this] {
        const Pair& pair = GetParam();
        std::vector<Emulator::Scenario> parts;
        for (const char* file : pair.files)
            parts.push_back(Marlix::Testing::shippedScenario(file));
        served = std::make_unique<ServedScenario>(
            Marlix::Testing::vk12::cabledPair(parts, pair.first, pair.second));
        LibInit();
        LstUpdate();
        const uint32_t handles[] = {LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, pair.first),
                                    LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, pair.second)};
        const uint32_t combined = LstCreateCombinedDevice(handles, 2);
        ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
        for (const uint32_t handle : handles)
            ObjClose(handle);
        ASSERT_NO_FATAL_FAILURE(openCombined(combined));
        for (const double sampleFrequency : sampleFrequencies())
            ASSERT_NO_FATAL_FAILURE(measureEachCase(sampleFrequency));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Vk12Trigger,
    testing::Values(Pair{"TwoVk1", {"vk1-pair-ext1.ini"}, 13001, 13002},
                    Pair{"Vk1Vk2", {"vk1.ini", "vk2.ini"}, 13001, 15001},
                    Pair{"Vk2Vk2d", {"vk2.ini", "vk2d.ini"}, 15001, 20001}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chaintrigger_test
