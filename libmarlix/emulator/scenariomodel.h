#pragma once
// The models a scenario's Model key names: how each reads its own keys of the section, what it adds
// to the EEPROM, how it builds the instrument behind the controller and what it plugs on the
// controller's I2C bus. A model not in the table is a plain instrument that keeps what it is given.
#include <cstddef>
#include <memory>
#include <string_view>

#include "emulator/behindcontroller.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/i2cbus.h"

namespace Marlix::Emulator {

class ScenarioSection;

// The controller a model's instruments have.
enum class ScenarioController { Fx2, Fx3 };

// What a model of the table read of its own keys; each model derives its own.
struct ScenarioModelKeys {
    virtual ~ScenarioModelKeys() = default;
};

struct ScenarioModel {
    const char* name;
    // The model's keys, and what its EEPROM carries added to the content; null, with the section's
    // error set, when a value is not understood.
    std::shared_ptr<const ScenarioModelKeys> (*readKeys)(ScenarioSection& section, EepromContent& eeprom);
    // The instrument behind the controller, on the model's defaults when keys is null; throws
    // std::invalid_argument for a circuit or keys it cannot model.
    std::shared_ptr<InstrumentBehind> (*build)(const ScenarioModelKeys* keys, const Circuit& circuit);
    // Plugs the model's chips on the controller's I2C bus; behind is the one build made.
    void (*plugChips)(InstrumentBehind& behind, I2cBus& bus);
    // Its inputs with their impedance to ground, the channels with resistance ranges, and whether
    // a generator of its own drives the circuit (else a scenario source may).
    std::size_t inputs = 1;
    double inputOhms = kInputOhms;
    std::size_t resistorChannels = 0;
    bool hasGenerator = false;
    ScenarioController controller = ScenarioController::Fx2;
};

// The table's entry of the model name; null for a plain instrument.
const ScenarioModel* findScenarioModel(std::string_view name);

// plugChips of a model with no chips on the controller's bus.
void plugNoChips(InstrumentBehind& behind, I2cBus& bus);

}  // namespace Marlix::Emulator
