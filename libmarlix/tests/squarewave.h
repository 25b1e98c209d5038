#pragma once
// One square wave on every input of a served bus, and the edges a record of it holds: a record
// shifted by whole periods, or two pieces of signal joined, show other edges.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace Marlix::Testing::square
