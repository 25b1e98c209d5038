/*
 * Reads the keys of an emulated board from an instrument's section, holds each to a range or to
 * what the model offers, and later drives a wired circuit with the result. readScenarioBoard fills
 * a ScenarioBoard and stops at the first key refused; boardInputs takes that board's source and
 * common-mode voltages into an AnaloguePath. The model's input count sizes the common-mode list,
 * which ties the circuit given to boardInputs to the model the board was read for.
 */
#include "emulator/scenarioboard.h"

#include <string>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenariosection.h"

namespace Marlix::Emulator {
namespace {

// Bounds that keep an emulated board physical.
constexpr double kNoiseMax = 10.0;
constexpr double kTemperatureMin = -55.0;
constexpr double kTemperatureMax = 125.0;
constexpr double kAcCornerMin = 1e-3;
constexpr double kAcCornerMax = 1e6;
// Only the upper bound is named; the lower one is 0 at the call, because a time scale of 0 has a
// meaning of its own.
constexpr double kTimeScaleMax = 1e3;
constexpr double kVoltsMax = 1e4;
constexpr double kFrequencyMin = 1e-6;
constexpr double kFrequencyMax = 1e9;
constexpr double kPhaseMax = 360.0;
constexpr double kSourceOhmsMin = 1e-3;
constexpr double kSourceOhmsMax = 1e9;

// Serves both to notice that a source is given and to refuse one beside a generator. A source key
// missing from this list would do neither.
constexpr const char* kSourceKeys[] = {"SourceWave",   "SourceAmplitude", "SourceFrequency",
                                       "SourceOffset", "SourcePhase",     "SourceOhms"};

std::string numbered(const char* key, std::size_t number) {
    return key + std::to_string(number);
}

// One Source key is enough to create the source, with the other values at their defaults. For a
// model with its own generator the first such key found ends the read.
bool readSource(ScenarioSection& read, const ScenarioModel& model, std::optional<ScenarioSource>& source) {
    bool given = false;
    for (const char* key : kSourceKeys) {
        if (model.hasGenerator &&
            !read.refuseIfPresent(
                key, std::string("the ") + model.name + " drives its circuit with its own generator"))
            return false;
        given = given || read.has(key);
    }
    // Leaves source unset, which boardInputs takes as nothing to connect.
    if (!given)
        return true;
    ScenarioSource& s = source.emplace();
    if (const char* wave = read.text("SourceWave", nullptr)) {
        const auto parsed = scenarioWave(wave);
        // The key is known to be present here, so refuseIfPresent is certain to refuse, and its
        // text tells which words are accepted.
        if (!parsed)
            return read.refuseIfPresent("SourceWave", "sine, square or dc");
        s.wave = *parsed;
    }
    // The amplitude cannot be negative, while offset and phase take either sign: SourcePhase=-90
    // is within range.
    return read.real("SourceAmplitude", s.amplitude, 0.0, kVoltsMax) &&
           read.real("SourceFrequency", s.frequencyHz, kFrequencyMin, kFrequencyMax) &&
           read.real("SourceOffset", s.offset, -kVoltsMax, kVoltsMax) &&
           read.real("SourcePhase", s.phaseDegrees, -kPhaseMax, kPhaseMax) &&
           read.real("SourceOhms", s.sourceOhms, kSourceOhmsMin, kSourceOhmsMax);
}

}  // namespace

bool readScenarioBoard(ScenarioSection& read, const ScenarioModel& model, ScenarioBoard& board) {
    board.setUpLogFile = read.text("SetUpLogFile", "");
    if (!read.real("NoiseRms", board.noiseRms, 0.0, kNoiseMax) ||
        !read.number("NoiseSeed", board.noiseSeed) || !read.flag("Noise", board.noise) ||
        !read.real("Temperature", board.temperature, kTemperatureMin, kTemperatureMax) ||
        !read.real("AcCorner", board.acCorner, kAcCornerMin, kAcCornerMax) ||
        !read.real("TimeScale", board.timeScale, 0.0, kTimeScaleMax) ||
        !readSource(read, model, board.source))
        return false;
    // Both lists get their full size before the loop below indexes them. A channel whose key is
    // absent stays open, or at 0 V.
    board.resistors.assign(model.resistorChannels, std::nullopt);
    board.commonModes.assign(model.inputs, 0.0);
    // Goes on past the model's own channels so that a surplus key is refused by name. With one
    // resistor channel and two inputs, Resistor1 fills resistors[0], Resistor2 is refused and
    // CommonMode2 fills commonModes[1].
    for (std::size_t n = 1; n <= kMaxInputs; ++n) {
        const std::string resistor = numbered("Resistor", n);
        const std::string commonMode = numbered("CommonMode", n);
        const std::string which = std::string("the ") + model.name + " has no ";
        if (n <= model.resistorChannels
                ? !read.resistor(resistor.c_str(), board.resistors[n - 1])
                : !read.refuseIfPresent(resistor.c_str(), which + "resistance range there"))
            return false;
        if (n <= model.inputs
                ? !read.real(commonMode.c_str(), board.commonModes[n - 1], -kVoltsMax, kVoltsMax)
                : !read.refuseIfPresent(commonMode.c_str(), which + "such input"))
            return false;
    }
    return true;
}

std::shared_ptr<AnaloguePath> boardInputs(const ScenarioBoard& board, Circuit wired) {
    auto path = std::make_shared<AnaloguePath>(std::move(wired));
    if (board.source)
        path->setSource(*board.source);
    // There is one entry per input of the model, set even when it is 0 V, so the circuit has to be
    // wired with at least that many inputs.
    for (std::size_t channel = 0; channel < board.commonModes.size(); ++channel)
        path->setCommonMode(static_cast<uint8_t>(channel), board.commonModes[channel]);
    return path;
}

}  // namespace Marlix::Emulator
