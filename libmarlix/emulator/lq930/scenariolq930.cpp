/*
 * Registers the LQ930 as a scenario model and builds the instrument from the scenario's keys and
 * circuit. The keys become knobs, the knobs and circuit an analogue path, and the instrument
 * samples that path on a scenario clock it shares with its pacer.
 */
#include "emulator/lq930/scenariolq930.h"

#include <utility>

#include "emulator/scenariosection.h"

namespace Marlix::Emulator {
namespace {

std::shared_ptr<const ScenarioModelKeys> readLq930Keys(ScenarioSection& read, EepromContent& eeprom) {
    auto knobs = std::make_shared<Lq930ScenarioKnobs>();
    if (!readScenarioBoard(read, kScenarioModelLq930, *knobs))
        return nullptr;
    addLq930Calibration(eeprom, Lq930BoardModel::standard());
    return knobs;
}

std::shared_ptr<InstrumentBehind> buildLq930(const ScenarioModelKeys* keys, const Circuit& circuit) {
    // The cast yields null for null keys or those of another model; the instrument then gets
    // default knobs.
    const auto* knobs = dynamic_cast<const Lq930ScenarioKnobs*>(keys);
    return ScenarioLq930::create(knobs != nullptr ? *knobs : Lq930ScenarioKnobs{}, circuit);
}


// The one input at the terminal, when the scenario gives no circuit of the LQ930's own.
Circuit wiredForLq930(const Circuit& circuit) {
    // A circuit with no input or with two or more is replaced as a whole by the direct one.
    if (circuit.inputs.size() == 1)
        return circuit;
    Circuit direct;
    direct.inputs = {Circuit::Input{0, kLq930InputOhms}};
    return direct;
}

}  // namespace

const ScenarioModel kScenarioModelLq930{"LQ930", readLq930Keys, buildLq930, plugNoChips, 1, kLq930InputOhms, 0,
                                        false};

std::shared_ptr<ScenarioLq930> ScenarioLq930::create(const Lq930ScenarioKnobs& knobs, const Circuit& circuit) {
    auto clock = std::make_shared<ScenarioClock>(knobs.timeScale);
    auto path = boardInputs(knobs, wiredForLq930(circuit));
    std::shared_ptr<ScenarioLq930> instrument(new ScenarioLq930(knobs, clock, std::move(path)));
    // The pacer is given the shared pointer to the instrument, so it can be made only once the
    // constructor has returned.
    instrument->pacer_ = pacerFor(clock, instrument);
    return instrument;
}

// The base is initialised before the members, so the time source copies the clock pointer before
// clock_ moves it away.
ScenarioLq930::ScenarioLq930(const Lq930ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                             std::shared_ptr<AnaloguePath> path)
    : EmulatedLq930([clock] { return clock->now(); }), clock_(std::move(clock)), path_(std::move(path)) {
    setInputSource(std::make_shared<InputSource>(path_, 0));
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

}  // namespace Marlix::Emulator
