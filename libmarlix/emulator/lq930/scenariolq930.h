#pragma once
// The LQ930 a scenario plugs (Model=LQ930): the emulated instrument with its calibration in its
// EEPROM, its one input, of 1 MOhm, at a node of the scenario's circuit driven by the scenario's
// source, on the scenario's clock with its pacer. It reads the board's keys (scenarioboard.h); it
// has no resistance ranges, no generator and no chips on the I2C bus.
#include <memory>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/lq930/lq930instrument.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariopacer.h"

namespace Marlix::Emulator {

struct Lq930ScenarioKnobs : ScenarioBoard {};

extern const ScenarioModel kScenarioModelLq930;

class ScenarioLq930 final : public EmulatedLq930 {
  public:
    // Throws std::invalid_argument for a circuit or source that cannot be modelled or a negative
    // time scale, std::domain_error for a circuit without a steady state under the source.
    static std::shared_ptr<ScenarioLq930> create(const Lq930ScenarioKnobs& knobs, const Circuit& circuit);

    double now() const { return clock_->now(); }
    // The test interface: the circuit with its source, which may change between streams.
    AnaloguePath& path() { return *path_; }

  private:
    ScenarioLq930(const Lq930ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                  std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
