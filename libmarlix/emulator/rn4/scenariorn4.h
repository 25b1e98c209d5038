#pragma once
// The RN4 a scenario plugs (Model=RN4): the emulated instrument with its calibration in its EEPROM,
// its one input, of 2.1 MOhm, at a node of the scenario's circuit driven by the scenario's source,
// on the scenario's clock with its pacer. It reads the board's keys (scenarioboard.h); it has no
// resistance ranges and no generator, and its board does not depend on the temperature.
#include <memory>
#include <optional>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/rn4/rn4instrument.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariopacer.h"

namespace Marlix::Emulator {

inline constexpr double kRn4InputOhms = 2.1e6;

struct Rn4ScenarioKnobs : ScenarioBoard {};

extern const ScenarioModel kScenarioModelRn4;

class ScenarioRn4 final : public EmulatedRn4 {
  public:
    // Throws std::invalid_argument for a circuit or source that cannot be modelled or a negative
    // time scale, std::domain_error for a circuit without a steady state under the source.
    static std::shared_ptr<ScenarioRn4> create(const Rn4ScenarioKnobs& knobs, const Circuit& circuit);

    double now() const { return clock_->now(); }
    // The test interface: the circuit with its source, which may change while it measures, and
    // what the input carries at an emulated time.
    AnaloguePath& path() { return *path_; }
    double inputAt(double seconds) const { return path_->voltagesAt(seconds)[0]; }

  private:
    ScenarioRn4(const Rn4ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
