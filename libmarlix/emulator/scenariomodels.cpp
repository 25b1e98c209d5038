#include "emulator/scenariomodel.h"

#include <array>

#include "emulator/rn4/scenariorn4.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk7/scenariovk7.h"

namespace Marlix::Emulator {

const ScenarioModel* findScenarioModel(std::string_view name) {
    // An emulated model adds its entry here, one line each.
    static const std::array<const ScenarioModel*, 4> models{
        &kScenarioModelVk7,
        &kScenarioModelRn4,
        &kScenarioModelVk2,
        &kScenarioModelVk2d,
    };
    for (const ScenarioModel* model : models) {
        if (name == model->name)
            return model;
    }
    return nullptr;
}

}  // namespace Marlix::Emulator
