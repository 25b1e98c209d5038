#pragma once
// One square wave on every input of a served bus, and the edges a record of it holds: a record
// shifted by whole periods, or two pieces of signal joined, show other edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenariosource.h"
#include "emulator/vk1/vk1instrument.h"
#include "emulator/vk2/vk2instrument.h"
#include "emulator/vk7/vk7instrument.h"
#include "emulator/vk8/vk8board.h"
#include "libmarlix.h"

namespace Marlix::Testing::square {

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

// The combined oscilloscope opened on a record of each member's first channel, DC at ±range, no
// channel trigger: the emulator works out a VK8's inputs sample by sample, the other channels would
// only cost time.
struct FirstChannels {
    uint32_t scope = 0;
    uint16_t channels = 0;       // of the combined oscilloscope
    std::vector<uint16_t> first;  // of each member, in combined numbering
};

inline void openOnFirstChannels(uint32_t combined, uint32_t measureMode, double range, FirstChannels& opened) {
    opened.scope = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, combined);
    ASSERT_NE(opened.scope, 0u) << LibGetLastStatusStr();
    std::vector<uint32_t> serials(8);
    const uint32_t count = LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combined, serials.data(),
                                                           static_cast<uint32_t>(serials.size()));
    ASSERT_GE(count, 2u);
    opened.first.clear();
    uint16_t first = 0;
    for (uint32_t i = 0; i < count; ++i) {
        opened.first.push_back(first);
        first = static_cast<uint16_t>(first + LstCbScpGetChannelCount(MARLIX_IDKIND_SERIAL_NUMBER, combined, serials[i]));
    }
    opened.channels = ScpGetChannelCount(opened.scope);
    ASSERT_EQ(opened.channels, first);
    ASSERT_EQ(ScpSetMeasureMode(opened.scope, measureMode), measureMode);
    for (uint16_t ch = 0; ch < opened.channels; ++ch) {
        const bool on = std::find(opened.first.begin(), opened.first.end(), ch) != opened.first.end();
        ScpChSetEnabled(opened.scope, ch, on ? 1 : 0);
        ScpChSetCoupling(opened.scope, ch, MARLIX_COUPLING_DC_VOLTS);
        ScpChSetRange(opened.scope, ch, range);
        ScpChTrSetEnabled(opened.scope, ch, 0);
    }
}

// Each member's first channel of the record, whole.
inline void fetchFirstChannels(const FirstChannels& opened, uint64_t length, std::vector<std::vector<float>>& records) {
    std::vector<std::vector<float>> data(opened.channels);
    std::vector<float*> buffers(opened.channels, nullptr);
    for (const uint16_t first : opened.first) {
        data[first].resize(length);
        buffers[first] = data[first].data();
    }
    ASSERT_EQ(ScpGetData(opened.scope, buffers.data(), opened.channels, 0, length), length)
        << LibGetLastStatusStr() << (ScpIsDataOverflow(opened.scope) != 0 ? ", the stream overflowed" : "");
    records.clear();
    for (const uint16_t first : opened.first)
        records.push_back(std::move(data[first]));
}

// The members' records from sample from on: the first member's edges, each within a sample, and
// spaced as a square wave of that half period spaces them.
inline void expectSameEdges(const std::vector<std::vector<float>>& records, uint64_t from, int64_t halfPeriod) {
    std::vector<std::vector<int64_t>> edges;
    for (const std::vector<float>& record : records)
        edges.push_back(edgesOf(record, from));
// The members' edges: the first member's, each within a sample, and spaced as a square wave of
// that half period spaces them.
    std::string all;
    for (std::size_t m = 0; m < edges.size(); ++m)
        all += " member " + std::to_string(m) + ":" + textOf(edges[m]) + ";";
    SCOPED_TRACE("edges from sample " + std::to_string(from) + all);
    EXPECT_FALSE(edges.at(0).empty()) << "the record holds no edge";
    for (std::size_t m = 0; m < edges.size(); ++m) {
        for (std::size_t e = 1; e < edges[m].size(); ++e)
            EXPECT_LE(std::llabs(std::llabs(edges[m][e]) - std::llabs(edges[m][e - 1]) - halfPeriod), 1)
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

// A record of the scope's last start whose trigger was a rising edge: the members' edges alike from
// the first valid sample on, and that edge alone, at the trigger.
inline void expectTheTriggersEdgeAlone(uint32_t scope, const std::vector<std::vector<float>>& records,
                                       uint64_t preSamples, int64_t halfPeriod) {
    const uint64_t from = preSamples - std::min(preSamples, ScpGetValidPreSampleCount(scope));
    expectSameEdges(records, from, halfPeriod);
    const std::vector<int64_t> edges = edgesOf(records.front(), from);
    ASSERT_EQ(edges.size(), 1u) << "one edge a record:" << textOf(edges);
    EXPECT_LE(std::llabs(edges.front() - static_cast<int64_t>(preSamples)), 1)
        << "the record is not the trigger's:" << textOf(edges);
}

}  // namespace Marlix::Testing::square
