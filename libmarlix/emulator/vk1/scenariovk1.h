#pragma once
// The VK1 a scenario plugs (Model=VK1): the emulated oscilloscope with its raw EEPROM image written
// from its board model, its two inputs of 1 MOhm at nodes of the scenario's circuit driven by the
// scenario's source, on the scenario's clock with its pacer. Besides the board's keys
// (scenarioboard.h; Resistor1 and Resistor2 on a resistance circuit) it reads:
//   Vk1Type=8                  the type byte of its EEPROM, 8 by default (names, vendor, suffix)
//   HighestSampleFrequency=50e6  Hz, stored as a 32-bit float; 50 MHz by default
//   ResistanceVariant=2        0 none (the default), 1 or 2 the resistance circuit and its format
//   MaxSignalFrequency=5e6     Hz, the generator's highest signal frequency as stored (a 32-bit
//                              word); 5 MHz by default
// Without a source its own generator drives the circuit's terminal.
#include <memory>
#include <optional>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariopacer.h"
#include "emulator/vk1/vk1instrument.h"

namespace Marlix::Emulator {

inline constexpr double kVk1InputOhms = 1e6;

struct Vk1ScenarioKnobs : ScenarioBoard {
    uint8_t type = 8;
    double highestSampleFrequency = 50e6;
    int resistanceVariant = 0;
    double maxSignalFrequency = 5e6;
};

extern const ScenarioModel kScenarioModelVk1;

// The raw image of the knobs' board for this serial number.
std::vector<uint8_t> vk1ScenarioEeprom(const Vk1ScenarioKnobs& knobs, uint32_t serialNumber);

class ScenarioVk1 final : public EmulatedVk1 {
  public:
    // Throws std::invalid_argument for a circuit or source that cannot be modelled or a negative
    // time scale, std::domain_error for a circuit without a steady state under the source.
    static std::shared_ptr<ScenarioVk1> create(const Vk1ScenarioKnobs& knobs, const Circuit& circuit);

    double now() const { return clock_->now(); }
    // The test interface: the circuit with its source, which may change while it measures.
    AnaloguePath& path() { return *path_; }

  private:
    ScenarioVk1(const Vk1ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
