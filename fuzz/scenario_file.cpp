// The emulator's scenario file. A refused file says why; in one that reads, every instrument keeps
// its values within their bounds, an emulated model's board keys describe a physical board with a
// source that can drive, its EEPROM holds its calibrations and fits before the text record, every
// circuit can be modelled, and every cable joins two of its instruments and can be laid.
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "emulator/analoguepath.h"
#include "emulator/cabling.h"
#include "emulator/scenario.h"
#include "emulator/scenarioboard.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk8/scenariovk8.h"
#include "support/fuzzsupport.h"

namespace {

using Marlix::Emulator::ScenarioBoard;
using Marlix::Emulator::ScenarioInstrument;
using Marlix::Emulator::Vk2ScenarioKnobs;
using Marlix::Emulator::Vk7ScenarioKnobs;

void checkKnobs(const ScenarioBoard& knobs) {
    Fuzz::Require(std::isfinite(knobs.noiseRms) && knobs.noiseRms >= 0.0, "the noise is a finite RMS");
    Fuzz::Require(std::isfinite(knobs.timeScale) && knobs.timeScale >= 0.0, "the time scale is finite");
    for (const double volts : knobs.commonModes)
        Fuzz::Require(std::isfinite(volts), "a common-mode voltage is finite");
    Fuzz::Require(!knobs.source || !Marlix::Emulator::sourceFault(*knobs.source), "the source can drive");
    for (const auto& resistor : knobs.resistors)
        Fuzz::Require(!resistor || (std::isfinite(*resistor) && *resistor > 0.0), "a resistor has finite ohms");
    Fuzz::Require(!knobs.temperature || std::isfinite(*knobs.temperature), "the temperature is finite");
    Fuzz::Require(!knobs.acCorner || (std::isfinite(*knobs.acCorner) && *knobs.acCorner > 0.0),
                  "the AC corner is a frequency");
}

void checkInstrument(const ScenarioInstrument& instrument) {
    Fuzz::Require(instrument.config.interfaceClass <= 9, "the interface class is one of the ten");
    if (instrument.circuit) {
        // Throws for a circuit it cannot model, as the scenario's instrument would when plugged.
        const Marlix::Emulator::AnaloguePath path(*instrument.circuit);
    }
    const auto* knobs = instrument.keys<ScenarioBoard>();
    const Marlix::Emulator::ScenarioModel* model = Marlix::Emulator::findScenarioModel(instrument.model);
    if (!instrument.eeprom || model == nullptr)
        return;
    Fuzz::Require(knobs != nullptr, "an emulated model reads its own keys");
    checkKnobs(*knobs);
    if (const auto* vk7 = instrument.keys<Vk7ScenarioKnobs>())
        Fuzz::Require(vk7->ohmOptionLevel >= 0 && vk7->ohmOptionLevel <= 3, "the option level is 0 to 3");
    if (const auto* vk2 = instrument.keys<Vk2ScenarioKnobs>()) {
        Fuzz::Require(vk2->eeprom.offsetType == 1 || vk2->eeprom.offsetType == 2, "the offset type is 1 or 2");
        Fuzz::Require(!vk2->externalReference || *vk2->externalReference > 0.0, "the reference is a frequency");
        Fuzz::Require(instrument.eeprom->modelImage.size() == 4096, "the item tree's image fills the EEPROM");
    }
    if (knobs->source && instrument.circuit) {
        Marlix::Emulator::AnaloguePath path(*instrument.circuit);
        try {
            path.setSource(*knobs->source);
        } catch (const std::domain_error&) {
            // A circuit without a steady state under this source: the instrument refuses it.
        }
    }
    if (const auto* vk1 = instrument.keys<Marlix::Emulator::Vk1ScenarioKnobs>()) {
        Fuzz::Require(vk1->resistanceVariant >= 0 && vk1->resistanceVariant <= 2, "the resistance variant is 0 to 2");
        Fuzz::Require(instrument.eeprom->modelImage.size() == 4096, "the VK1's image fills the EEPROM");
    }
    Fuzz::Require(!instrument.eeprom->modelChunks.empty() || !instrument.eeprom->modelImage.empty(),
                  "an emulated model's EEPROM holds its calibrations");
    if (const auto* vk8 = instrument.keys<Marlix::Emulator::Vk8ScenarioKnobs>())
        Fuzz::Require(vk8->commonModes.size() == 4, "the VK8 has four inputs");
    try {
        if (model->controller == Marlix::Emulator::ScenarioController::Fx3)
            Marlix::Emulator::fx3EepromImage(*instrument.eeprom);
        else
            Marlix::Emulator::fx2EepromImage(*instrument.eeprom);
    } catch (const std::length_error&) {
        Fuzz::Require(false, "the EEPROM block fits before the text record");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto scenario =
        Marlix::Emulator::parseScenario(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!scenario) {
        Fuzz::Require(!error.empty(), "a refused scenario says why");
        return 0;
    }
    for (const ScenarioInstrument& instrument : scenario->instruments)
        checkInstrument(instrument);
    Marlix::Emulator::Cabling cabling;
    for (const Marlix::Emulator::Cable& cable : scenario->cables)
        Fuzz::Require(cabling.lay(cable), "a cable of the scenario can be laid");
    return 0;
}
