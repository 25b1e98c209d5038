#pragma once
// Shipped scenarios of VK1 and VK2 instruments put on one bus for the VK12 combined instrument:
// joined, a second instrument of a file renumbered, their "EXT 1" connectors cabled, and all of
// them driven alike.
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulatedscenario.h"
#include "emulator/scenario.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk2/scenariovk2.h"

namespace Marlix::Testing::vk12 {

constexpr uint32_t kVk1First = 13001;
constexpr uint32_t kVk1Second = 13002;
constexpr uint32_t kVk2First = 15001;
constexpr uint32_t kVk2Second = 15002;

// The instruments of the scenarios on one bus, in their order.
inline Emulator::Scenario joinedScenarios(const std::vector<Emulator::Scenario>& parts) {
    Emulator::Scenario joined;
    for (const Emulator::Scenario& part : parts) {
        joined.instruments.insert(joined.instruments.end(), part.instruments.begin(), part.instruments.end());
        joined.cables.insert(joined.cables.end(), part.cables.begin(), part.cables.end());
    }
    return joined;
}

inline Emulator::Scenario joinedScenarios(std::initializer_list<const char*> files) {
    std::vector<Emulator::Scenario> parts;
    for (const char* file : files)
        parts.push_back(shippedScenario(file));
    return joinedScenarios(parts);
}

// A shipped file with every mention of one serial number replaced by another: a second instrument
// of the same file.
inline Emulator::Scenario renumbered(const char* file, uint32_t from, uint32_t to) {
    std::ifstream in(std::string(MARLIX_SCENARIO_DIR) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    const std::string old = std::to_string(from);
    for (std::size_t at = content.find(old); at != std::string::npos; at = content.find(old, at))
        content.replace(at, old.size(), std::to_string(to));
    std::string error;
    const auto scenario = Emulator::parseScenario(content, error);
    if (!scenario)
        throw std::runtime_error(error);
    return *scenario;
}

inline Emulator::CableEnd ext1(uint32_t serialNumber) {
    return Emulator::CableEnd{serialNumber, 0, Emulator::Connector::ext1};
}

// Every instrument of the scenario at the terminal of one sine of 1.5 V behind 50 Ohm, so that all
// of them see the same voltage; the noise off.
inline void driveAllAlike(Emulator::Scenario& scenario, double frequencyHz = 10e3) {
    Emulator::ScenarioSource source;
    source.wave = Emulator::ScenarioSource::Wave::Sine;
    source.amplitude = 1.5;
    source.frequencyHz = frequencyHz;
    source.sourceOhms = 50.0;
    for (Emulator::ScenarioInstrument& instrument : scenario.instruments) {
        instrument.circuit.reset();
        const auto alike = [&source](auto copy) {
            copy->source = source;
            copy->noise = false;
            return copy;
        };
        if (const auto* vk1 = instrument.keys<Emulator::Vk1ScenarioKnobs>())
            instrument.modelKeys = alike(std::make_shared<Emulator::Vk1ScenarioKnobs>(*vk1));
        else if (const auto* vk2 = instrument.keys<Emulator::Vk2ScenarioKnobs>())
            instrument.modelKeys = alike(std::make_shared<Emulator::Vk2ScenarioKnobs>(*vk2));
    }
}

// The instruments of the scenarios on one bus, the two named joined at their "EXT 1" connectors
// and driven alike.
inline Emulator::Scenario cabledPair(const std::vector<Emulator::Scenario>& parts, uint32_t first, uint32_t second,
                                     double frequencyHz = 10e3) {
    Emulator::Scenario scenario = joinedScenarios(parts);
    scenario.cables = {Emulator::Cable{ext1(first), ext1(second)}};
    driveAllAlike(scenario, frequencyHz);
    return scenario;
}

}  // namespace Marlix::Testing::vk12
