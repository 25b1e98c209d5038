/*
 * Finds a scenario model by name in a fixed table of pointers to entries that the model headers
 * declare.
 */
#include "emulator/scenariomodel.h"

#include <array>

#include "emulator/lq930/scenariolq930.h"
#include "emulator/rn4/scenariorn4.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk8/scenariovk8.h"

namespace Marlix::Emulator {

const ScenarioModel* findScenarioModel(std::string_view name) {
    // An emulated model adds its entry here, one line each.
    static const std::array models{
        &kScenarioModelVk7,
        &kScenarioModelRn4,
        &kScenarioModelLq930,
        &kScenarioModelVk1,
        &kScenarioModelVk2,
        &kScenarioModelVk2d,
        &kScenarioModelVk8,
    };
    // The name must match exactly, case included, and the first match wins. The null at the end is
    // an answer, a plain instrument, not an error, so callers have to test for it.
    for (const ScenarioModel* model : models) {
        if (name == model->name)
            return model;
    }
    return nullptr;
}

void plugNoChips(InstrumentBehind& /*behind*/, I2cBus& /*bus*/) {}

}  // namespace Marlix::Emulator
