/*
 * Offers the RN4 to scenarios as a table of functions that read its keys, build it and plug its
 * chips. create makes the clock and the analogue path first, then the instrument that shares them,
 * and the pacer last. The constructor applies the knobs, so they already hold for the first set-up
 * packet.
 */
#include "emulator/rn4/scenariorn4.h"

#include <utility>

#include "emulator/scenariosection.h"

namespace Marlix::Emulator {
namespace {

std::shared_ptr<const ScenarioModelKeys> readRn4Keys(ScenarioSection& read, EepromContent& eeprom) {
    auto knobs = std::make_shared<Rn4ScenarioKnobs>();
    if (!readScenarioBoard(read, kScenarioModelRn4, *knobs))
        return nullptr;
    addRn4Calibration(eeprom, Rn4BoardModel::standard());
    return knobs;
}

std::shared_ptr<InstrumentBehind> buildRn4(const ScenarioModelKeys* keys, const Circuit& circuit) {
    // The cast gives null for null keys or those of another model, and the default knobs are used
    // then.
    const auto* knobs = dynamic_cast<const Rn4ScenarioKnobs*>(keys);
    return ScenarioRn4::create(knobs != nullptr ? *knobs : Rn4ScenarioKnobs{}, circuit);
}

void plugRn4Chips(InstrumentBehind& behind, I2cBus& bus) {
    if (auto* rn4 = dynamic_cast<EmulatedRn4*>(&behind))
        rn4->plugChips(bus);
}

// The one input at the terminal, when the scenario gives no circuit of the RN4's own.
Circuit wiredForRn4(const Circuit& circuit) {
    if (circuit.inputs.size() == 1)
        return circuit;
    Circuit direct;
    direct.inputs = {Circuit::Input{0, kRn4InputOhms}};
    return direct;
}

}  // namespace

const ScenarioModel kScenarioModelRn4{"RN4", readRn4Keys, buildRn4, plugRn4Chips, 1, kRn4InputOhms, 0, false};

std::shared_ptr<ScenarioRn4> ScenarioRn4::create(const Rn4ScenarioKnobs& knobs, const Circuit& circuit) {
    auto clock = std::make_shared<ScenarioClock>(knobs.timeScale);
    auto path = boardInputs(knobs, wiredForRn4(circuit));
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<ScenarioRn4> instrument(new ScenarioRn4(knobs, clock, std::move(path)));
    // Has to wait until here because the pacer is given the shared pointer to the finished
    // instrument.
    instrument->pacer_ = pacerFor(clock, instrument);
    return instrument;
}

// The base is initialised before the members, so the lambda copies clock before it is moved into
// clock_.
ScenarioRn4::ScenarioRn4(const Rn4ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                         std::shared_ptr<AnaloguePath> path)
    : EmulatedRn4([clock] { return clock->now(); }), clock_(std::move(clock)), path_(std::move(path)) {
    setInputSource(std::make_shared<InputSource>(path_, 0));
    // A clock that jumps must not wait for samples nobody has asked for yet.
    deferSamples(clock_->jumps());
    setNoise(knobs.noise ? knobs.noiseRms : 0.0, knobs.noiseSeed);
    // Without this key the instrument keeps its own default corner.
    if (knobs.acCorner)
        setAcCorner(*knobs.acCorner);
    if (!knobs.setUpLogFile.empty())
        logSetUpsTo(knobs.setUpLogFile);
}

}  // namespace Marlix::Emulator
