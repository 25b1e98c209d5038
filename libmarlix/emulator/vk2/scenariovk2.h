#pragma once
// The VK2 and VK2D a scenario plugs (Model=VK2, Model=VK2D): the emulated instrument with its
// enciphered item tree in its EEPROM, its four inputs (1 MOhm; the VK2D's 2 MOhm) at nodes of the
// scenario's circuit driven by the scenario's source, a resistor per channel for its resistance
// ranges, on the scenario's clock with its pacer. Besides the board's keys (scenarioboard.h) it reads:
//   VendorId=2                 the identity item's vendor id
//   OffsetType=2               1: one offset byte per channel; 2: a word of two coarse parts and a fine one
//   MaxSampleFrequency=50e6    hertz, the instrument item's highest sample frequency
//   ResistanceItems=1          0: no channel item holds its resistance network
//   ItemTreeVariant=Valid      or BadCheckFirst, FlaggedEverywhere, RootSize4086, RootSize4087,
//                              UnknownOffsetType, FrontEndPastData, NoNetworkOnOne, NoIdentity,
//                              ItemsOutside (vk2board.h)
//   ReadyAfterReads=0          reads of register 12 after a configuration before it answers; "never"
//   ExternalReference=100e6    hertz of the reference the external-clock image runs on; "none"
#include <memory>
#include <optional>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/scenarioboard.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariomodel.h"
#include "emulator/scenariopacer.h"
#include "emulator/vk2/vk2instrument.h"

namespace Marlix::Emulator {

inline constexpr double kVk2InputOhms = 1e6;
inline constexpr double kVk2dInputOhms = 2e6;

struct Vk2ScenarioKnobs : ScenarioBoard {
    Vk2EepromContent eeprom;
    std::optional<uint32_t> readyAfterReads = 0;
    std::optional<double> externalReference;
};

extern const ScenarioModel kScenarioModelVk2;
extern const ScenarioModel kScenarioModelVk2d;

class ScenarioVk2 final : public EmulatedVk2 {
  public:
    // Throws std::invalid_argument for a circuit or source that cannot be modelled or a negative
    // time scale, std::domain_error for a circuit without a steady state under the source.
    static std::shared_ptr<ScenarioVk2> create(const Vk2ScenarioKnobs& knobs, const Circuit& circuit,
                                               double inputOhms = kVk2InputOhms);

    double now() const { return clock_->now(); }
    AnaloguePath& path() { return *path_; }
    double inputAt(uint8_t channel, double seconds) const { return path_->voltagesAt(seconds)[channel]; }

  private:
    ScenarioVk2(const Vk2ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
