#pragma once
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

namespace chaintrigger {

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

inline const char* nameOf(Trigger trigger) {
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

}  // namespace chaintrigger
