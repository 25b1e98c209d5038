#pragma once
// The VK7 a scenario plugs: the emulated instrument with both factory calibrations in its EEPROM,
// its generator driving both inputs through the scenario's circuit, on the scenario's clock
// (scenarioclock.h), whose pacer (scenariopacer.h) moves its measurement and generator on.
#include <cstdint>
#include <memory>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariopacer.h"
#include "emulator/vk7/vk7instrument.h"

namespace Marlix::Emulator {

// The keys of a VK7's section (Model=VK7): the board's (scenarioboard.h, Resistor1 and Resistor2
// on its two channels) and
//   OhmOptionLevel=2             the resistance option, 0 (none) to 3
struct Vk7ScenarioKnobs : ScenarioBoard {
    Vk7ScenarioKnobs() { resistors.resize(2); }
    int ohmOptionLevel = 0;  // 0 none, 1 to 3
};

// The scenario reader's entry of the VK7: its keys, both calibrations in its EEPROM, a ScenarioVk7
// behind the controller and its chips on the controller's I2C bus.
extern const ScenarioModel kScenarioModelVk7;

// Both calibrations of our board model, the oscilloscope's for the option level, into the content.
void addVk7ScenarioCalibration(EepromContent& content, const Vk7ScenarioKnobs& knobs);

class ScenarioVk7 final : public EmulatedVk7 {
  public:
    // Throws std::invalid_argument for a circuit that cannot be modelled or a negative time scale.
    static std::shared_ptr<ScenarioVk7> create(const Vk7ScenarioKnobs& knobs, const Circuit& circuit);

    // Emulated seconds now, and what both inputs carry at an emulated time (before a resistance
    // option's network or the input stage).
    double now() const { return clock_->now(); }
    InputVoltages inputsAt(double seconds) const { return path_->voltagesAt(seconds); }

    // The pacer moves the measurement on from now, not only from the end of its idle period.
    bool setUp(std::span<const uint8_t> packet) override;

  private:
    ScenarioVk7(const Vk7ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
