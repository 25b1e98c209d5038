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
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "chainscenarios.h"
#include "emulatedscenario.h"
#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenariosource.h"
#include "emulator/vk1/vk1instrument.h"
#include "emulator/vk2/vk2instrument.h"
#include "emulator/vk7/vk7instrument.h"
#include "emulator/vk8/vk8board.h"
#include "libmarlix.h"
#include "scenarioapi.h"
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

// Every model's inputs of the bus at the terminal of one square wave of 1 V behind 50 Ohm: the VK8
// through its own source (its scenario's 100 uV of noise moves no edge of a step), the others
// through one path without noise. Its edges lie half a sample period after sampling instants: on
// an instant, rounding would pick the side of the edge each member's sample falls on.
inline void driveAllWithSquare(const ServedScenario& served, double hertz, double sampleFrequency) {
    Emulator::ScenarioSource square;
    square.wave = Emulator::ScenarioSource::Wave::Square;
    square.amplitude = 1.0;
    square.frequencyHz = hertz;
    square.phaseDegrees = -180.0 * hertz / sampleFrequency;
    square.sourceOhms = 50.0;
    std::string error;
    const auto circuit = Emulator::parseCircuit("direct", "", error);
    ASSERT_TRUE(circuit) << error;
    auto path = std::make_shared<Emulator::AnaloguePath>(*circuit);
    path->setSource(square);
    const auto inputs = [&path](auto& instrument, uint8_t channels) {
        for (uint8_t channel = 0; channel < channels; ++channel)
            instrument.setInputSource(channel, std::make_shared<Emulator::InputSource>(path, 0));
        instrument.setNoise(0.0, 0);
    };
    for (const auto& behind : served.plugged) {
        if (auto vk8 = std::dynamic_pointer_cast<Emulator::Vk8Board>(behind))
            vk8->setSource(square);
        else if (auto vk7 = std::dynamic_pointer_cast<Emulator::EmulatedVk7>(behind))
            inputs(*vk7, 2);
        else if (auto vk1 = std::dynamic_pointer_cast<Emulator::EmulatedVk1>(behind))
            inputs(*vk1, 2);
        else if (auto vk2 = std::dynamic_pointer_cast<Emulator::EmulatedVk2>(behind))
            inputs(*vk2, 4);
        else
            FAIL() << "an instrument of another model";
    }
}

// Where a channel's record crosses 0 V between the samples from one on: the sample after the
// crossing, negative for a falling edge.
inline std::vector<int64_t> edgesOf(const std::vector<float>& record, uint64_t from) {
    std::vector<int64_t> edges;
    for (uint64_t i = from + 1; i < record.size(); ++i)
        if ((record[i - 1] < 0.0F) != (record[i] < 0.0F))
            edges.push_back(record[i] < 0.0F ? -static_cast<int64_t>(i) : static_cast<int64_t>(i));
    return edges;
}

inline std::string textOf(const std::vector<int64_t>& edges) {
    std::string text;
    for (const int64_t edge : edges)
        text += " " + std::to_string(edge);
    return text.empty() ? " none" : text;
}

class CombinedTrigger : public modelapi::ScenarioApi {
  protected:
    // The combined oscilloscope open, each member's first channel on, DC at ±2 V, no channel
    // trigger; the members' first channels learnt from the combined item. The emulator works out
    // a VK8's inputs sample by sample: the other channels would only cost time.
    void openCombined(uint32_t serialNumber) {
        scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
        ASSERT_NE(scope, 0u) << LibGetLastStatusStr();
        std::vector<uint32_t> serials(8);
        const uint32_t count = LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber,
                                                               serials.data(), static_cast<uint32_t>(serials.size()));
        ASSERT_GE(count, 2u);
        firstChannels.clear();
        uint16_t first = 0;
        for (uint32_t i = 0; i < count; ++i) {
            firstChannels.push_back(first);
            first = static_cast<uint16_t>(
                first + LstCbScpGetChannelCount(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber, serials[i]));
        }
        channels = ScpGetChannelCount(scope);
        ASSERT_EQ(channels, first);
        ScpSetMeasureMode(scope, modelapi::kBlock);
        for (uint16_t ch = 0; ch < channels; ++ch) {
            ScpChSetEnabled(scope, ch, std::find(firstChannels.begin(), firstChannels.end(), ch) != firstChannels.end());
            ScpChSetCoupling(scope, ch, modelapi::kDcVolts);
            ScpChSetRange(scope, ch, kRange);
            ScpChTrSetEnabled(scope, ch, 0);
        }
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
        for (std::size_t member = 0; member < firstChannels.size(); ++member) {
            for (const Trigger trigger : {Trigger::TimeOut, Trigger::Forced})
                ASSERT_NO_FATAL_FAILURE(measureOne(trigger, member));
        }
    }

    void measureOne(Trigger trigger, std::size_t armedMember) {
        const bool atOnce = trigger == Trigger::AtOnce;
        const uint16_t armed = firstChannels.at(armedMember);
        SCOPED_TRACE(std::string(nameOf(trigger)) +
                     (atOnce ? std::string() : ", never-reached trigger on member " + std::to_string(armedMember)));
        for (uint16_t ch = 0; ch < channels; ++ch)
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

        std::vector<std::vector<float>> data(channels);
        std::vector<float*> buffers(channels, nullptr);
        for (const uint16_t first : firstChannels) {
            data[first].resize(kRecordLength);
            buffers[first] = data[first].data();
        }
        ASSERT_EQ(ScpGetData(scope, buffers.data(), channels, 0, kRecordLength), kRecordLength)
            << LibGetLastStatusStr();
        const auto pre = static_cast<uint64_t>(ratio * static_cast<double>(kRecordLength));
        const uint64_t valid = ScpGetValidPreSampleCount(scope);
        const uint64_t from = pre - std::min(pre, valid);
        expectOneRecord(data, from);
    }

    // The members' first channels: the same edges, each within a sample of the first member's, and
    // spaced as the square wave spaces them.
    void expectOneRecord(const std::vector<std::vector<float>>& data, uint64_t from) const {
        const auto half = static_cast<int64_t>(kHalfPeriodRecords * static_cast<double>(kRecordLength));
        std::vector<std::vector<int64_t>> edges;
        for (const uint16_t first : firstChannels)
            edges.push_back(edgesOf(data.at(first), from));
        std::string all;
        for (std::size_t m = 0; m < edges.size(); ++m)
            all += " member " + std::to_string(m) + ":" + textOf(edges[m]) + ";";
        SCOPED_TRACE("edges from sample " + std::to_string(from) + all);
        EXPECT_FALSE(edges[0].empty()) << "the record holds no edge";
        for (std::size_t m = 0; m < edges.size(); ++m) {
            for (std::size_t e = 1; e < edges[m].size(); ++e)
                EXPECT_LE(std::llabs(std::llabs(edges[m][e]) - std::llabs(edges[m][e - 1]) - half), 1)
                    << "member " << m << ": two pieces of signal joined";
            if (m == 0)
                continue;
            ASSERT_EQ(edges[m].size(), edges[0].size()) << "member " << m;
            for (std::size_t e = 0; e < edges[m].size(); ++e) {
                EXPECT_EQ(edges[m][e] < 0, edges[0][e] < 0) << "member " << m << ", edge " << e;
                EXPECT_LE(std::llabs(std::llabs(edges[m][e]) - std::llabs(edges[0][e])), 1)
                    << "member " << m << ", edge " << e;
            }
        }
    }

    uint16_t channels = 0;
    std::vector<uint16_t> firstChannels;  // of each member, in combined numbering
};

}  // namespace chaintrigger
