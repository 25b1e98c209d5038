#pragma once
// A shipped scenario's emulated bus served to the library's driver port in-process, for tests that
// reach an emulated instrument through the library: the discovery with the product table as
// shipped finds it, and the test reads the emulator's side and turns its knobs meanwhile.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/scenario.h"
#include "platform/driverport.h"

namespace Marlix::Testing {

// The scenario file from the shipped folder; adjust may change it before it is plugged.
inline Emulator::Scenario shippedScenario(const char* file,
                                          const std::function<void(Emulator::Scenario&)>& adjust = {}) {
    std::string error;
    auto scenario = Emulator::loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/" + file, error);
    if (!scenario)
        throw std::runtime_error(error);
    if (adjust)
        adjust(*scenario);
    return *scenario;
}

// The first instrument's model keys replaced by a copy that adjust turned.
template <class Keys>
void adjustKeys(Emulator::Scenario& scenario, const std::function<void(Keys&)>& adjust) {
    Emulator::ScenarioInstrument& instrument = scenario.instruments.at(0);
    const Keys* keys = instrument.keys<Keys>();
    if (keys == nullptr)
        throw std::runtime_error("the scenario's instrument has no keys of that model");
    auto copy = std::make_shared<Keys>(*keys);
    adjust(*copy);
    instrument.modelKeys = std::move(copy);
}

// While it lives, the library's driver port reaches the scenario's bus.
class ServedScenario {
  public:
    explicit ServedScenario(const Emulator::Scenario& scenario) {
        driverUseTable(Emulator::driverTableFor(bus));
        plugged = Emulator::applyScenario(*bus, scenario);
    }
    ~ServedScenario() { driverUseTable(MarlixDriverTable{}); }
    ServedScenario(const ServedScenario&) = delete;
    ServedScenario& operator=(const ServedScenario&) = delete;

    // The one instrument plugged at start, as its model; throws for none, several or another model.
    template <class Model>
    std::shared_ptr<Model> only() const {
        if (plugged.size() != 1)
            throw std::runtime_error("one instrument expected, " + std::to_string(plugged.size()) +
                                     " plugged");
        auto model = std::dynamic_pointer_cast<Model>(plugged[0]);
        if (!model)
            throw std::runtime_error("the instrument is a " + plugged[0]->model());
        return model;
    }

    const std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::vector<std::shared_ptr<Emulator::InstrumentBehind>> plugged;
};

}  // namespace Marlix::Testing
