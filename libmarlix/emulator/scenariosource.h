#pragma once
// What a scenario puts in a generator's place for an instrument without one: an open-circuit
// waveform behind a source impedance, at emulated time t
//   sine     offset + amplitude sin(2 pi f t + phase)
//   square   offset + amplitude while sin(2 pi f t + phase) lies above 0 (from its rising zero
//            on for half a period), offset - amplitude for the other half
//   dc       offset + amplitude at all times
#include <optional>
#include <string>
#include <string_view>

#include "emulator/generatordrive.h"

namespace Marlix::Emulator {

struct ScenarioSource {
    enum class Wave { Sine, Square, Dc };
    Wave wave = Wave::Sine;
    double amplitude = 0.0;  // open-circuit volts
    double offset = 0.0;
    double frequencyHz = 1000.0;
    double phaseDegrees = 0.0;
    double sourceOhms = 50.0;
};

// The wave named in a scenario ("sine", "square", "dc", any case); nothing for another name.
std::optional<ScenarioSource::Wave> scenarioWave(std::string_view name);

// Nothing when the source can drive a circuit; else why not: values finite, frequency (but for a
// DC level) and source impedance above 0.
std::optional<std::string> sourceFault(const ScenarioSource& source);

// A square or a DC level as the staircase a generator's drive is: two levels or one.
GeneratorDrive staircaseOf(const ScenarioSource& source);

}  // namespace Marlix::Emulator
