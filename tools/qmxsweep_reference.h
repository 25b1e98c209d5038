#pragma once
// qmxsweep's comparison with a scenario: the emulated circuit's response at the stored
// frequencies, evaluated as phasors and smoothed as the run smoothed its points, against the
// measurement, one line per point and a summary.
#include <cstdint>
#include <optional>
#include <string>

#include "core/document/measurementdata.h"
#include "emulator/circuit.h"

// The circuit between the generator and the inputs of the scenario's first VK7 (both inputs at the
// terminal when the scenario names none); nothing, with the reason in error, when the file cannot
// be read or holds no VK7.
std::optional<Marlix::Emulator::Circuit> LoadScenarioCircuit(const std::string& scenario, std::string& error);

// Prints the lines; true when the verdict passes.
bool PrintComparison(const TMeasurementData& measurement, const Marlix::Emulator::Circuit& circuit,
                     std::int32_t smoothingWindow);
