#pragma once
// The VK7 a scenario plugs: the emulated instrument with both factory calibrations in its EEPROM,
// its generator driving both inputs through the scenario's circuit, on the scenario's clock
// (scenarioclock.h), whose pacer (scenariopacer.h) moves its measurement and generator on.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "emulator/analoguepath.h"
#include "emulator/circuit.h"
#include "emulator/eepromimage.h"
#include "emulator/scenarioclock.h"
#include "emulator/scenariopacer.h"
#include "emulator/scenariomodel.h"
#include "emulator/vk7/vk7instrument.h"

namespace Marlix::Emulator {

// The keys of a VK7's section (Model=VK7):
//   NoiseRms=100e-6              volts of Gaussian noise at each input, 0 by default
//   NoiseSeed=1                  the noise is the same from run to run
//   Noise=0                      switches the noise off and keeps its RMS
//   OhmOptionLevel=2             the resistance option, 0 (none) to 3
//   Resistor1=1000               ohms on channel 1's input (Resistor2: channel 2); "open" for none
//   Temperature=31.5             °C of the board, the calibration's temperature by default
//   AcCorner=10                  Hz of the AC coupling's high-pass
//   SetUpLogFile=setups.log      a line per set-up packet goes here (vk7setuplogfile.h)
//   TimeScale=1                  real seconds per emulated second; 0: a running measurement does
//                                not wait for real time (scenarioclock.h)
struct Vk7ScenarioKnobs : ScenarioModelKeys {
    double noiseRms = 0.0;  // volts at each input
    uint64_t noiseSeed = 1;
    bool noise = true;  // false: none, whatever the RMS
    int ohmOptionLevel = 0;  // 0 none, 1 to 3
    std::array<std::optional<double>, 2> resistors;  // ohms on each input; none: open
    std::optional<double> temperature;  // °C; the calibration's temperature unless set
    std::optional<double> acCorner;     // Hz of the AC coupling's high-pass
    std::string setUpLogFile;           // not empty: a line per set-up packet goes there
    double timeScale = 1.0;             // real seconds per emulated second; 0: as fast as it computes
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

  private:
    ScenarioVk7(const Vk7ScenarioKnobs& knobs, std::shared_ptr<ScenarioClock> clock,
                std::shared_ptr<AnaloguePath> path);

    const std::shared_ptr<ScenarioClock> clock_;
    const std::shared_ptr<AnaloguePath> path_;
    std::unique_ptr<ScenarioPacer> pacer_;
};

}  // namespace Marlix::Emulator
