#pragma once
// The instruments a stress run opens: every emulated model alone, every cabled chain of VK7 and
// VK8 instruments and VK12 pairs, written as scenario files from the shipped ones. Every input
// sees one square wave without noise, so that a record holds few edges and a record shifted or
// spliced shows; a VK7's square is its own generator's, which the run sets up.
#include <cstdint>
#include <string>
#include <vector>

namespace stress {

enum class Combination { Single, Chain, Vk12 };

struct ScenarioKind {
    std::string name;
    Combination combination = Combination::Single;
    // Serial numbers in chain (or combination) order; a single instrument has one.
    std::vector<uint32_t> serials;
};

const std::vector<ScenarioKind>& scenarioKinds();
// Null for an unknown name.
const ScenarioKind* findScenario(const std::string& name);

bool isVk7Serial(uint32_t serial);

// What the seed chose for the scenario's emulation.
struct ScenarioSignal {
    double squareHertz = 1000.0;  // the scenario sources' square wave
    double phaseDegrees = 0.0;    // puts its edges between sampling instants
    double timeScale = 1.0;       // emulated seconds per real one; 0 as fast as it computes
};

// Writes the scenario file into folder and returns its path; throws with the reason.
std::string writeScenario(const ScenarioKind& kind, const ScenarioSignal& signal, const std::string& folder);

}  // namespace stress
