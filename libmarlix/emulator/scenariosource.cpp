/*
 * Turns a scenario's source settings into something that can drive a circuit. A wave name is
 * parsed without regard to case, sourceFault() gives the first reason the values cannot be used,
 * and staircaseOf() makes a generator drive of them. The staircase divides by the frequency
 * without a check, so sourceFault() has to pass first.
 */
#include "emulator/scenariosource.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Marlix::Emulator {
namespace {

// The rate a DC level's single step is held at: any, as one level repeats itself.
constexpr double kDcStepRate = 1e3;

}  // namespace

std::optional<ScenarioSource::Wave> scenarioWave(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "sine")
        return ScenarioSource::Wave::Sine;
    if (lower == "square")
        return ScenarioSource::Wave::Square;
    if (lower == "dc")
        return ScenarioSource::Wave::Dc;
    return std::nullopt;
}

std::optional<std::string> sourceFault(const ScenarioSource& source) {
    if (!std::isfinite(source.amplitude) || !std::isfinite(source.offset) || !std::isfinite(source.phaseDegrees))
        return "a source needs finite amplitude, offset and phase";
    // Written as a negated comparison so that NaN is refused too. A DC level skips the test
    // because its staircase never uses the frequency.
    if (source.wave != ScenarioSource::Wave::Dc && !(source.frequencyHz > 0.0 && std::isfinite(source.frequencyHz)))
        return "a source's frequency must lie above 0";
    if (!(source.sourceOhms > 0.0) || !std::isfinite(source.sourceOhms))
        return "a source's impedance must lie above 0";
    return std::nullopt;
}

GeneratorDrive staircaseOf(const ScenarioSource& source) {
    GeneratorDrive drive;
    drive.connected = true;
    drive.sourceOhms = source.sourceOhms;
    if (source.wave == ScenarioSource::Wave::Square) {
        drive.levels = {source.offset + source.amplitude, source.offset - source.amplitude};
        // Two levels make one period, so 1000 Hz needs 2000 levels a second. A phase of 90 degrees
        // then starts the staircase a quarter period early, at -0.00025 s.
        drive.sampleRate = 2.0 * source.frequencyHz;
        // High from the rising zero of the sine of the same phase on.
        drive.startTime = -source.phaseDegrees / (360.0 * source.frequencyHz);
    } else {
        drive.levels = {source.offset + source.amplitude};
        drive.sampleRate = kDcStepRate;
    }
    return drive;
}

}  // namespace Marlix::Emulator
