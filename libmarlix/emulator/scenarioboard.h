#pragma once
// The keys of a scenario's instrument section that every emulated model reads (scenario.h lists
// them): the board's noise, temperature, AC corner, set-up log and clock, a resistor per channel of
// a model with resistance ranges, the source of a model without a generator of its own and each
// input's common-mode voltage. A model's own keys derive from ScenarioBoard.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/scenariomodel.h"
#include "emulator/scenariosource.h"

namespace Marlix::Emulator {

class AnaloguePath;
struct Circuit;
class ScenarioSection;

struct ScenarioBoard : ScenarioModelKeys {
    double noiseRms = 0.0;  // volts at each input
    uint64_t noiseSeed = 1;
    bool noise = true;  // false: none, whatever the RMS
    // Ohms on each channel's input, one per channel with resistance ranges; none: open.
    std::vector<std::optional<double>> resistors;
    std::optional<double> temperature;  // °C; the calibration's temperature unless set
    std::optional<double> acCorner;     // Hz of the AC coupling's high-pass
    std::string setUpLogFile;           // not empty: a line per set-up packet goes there
    double timeScale = 1.0;             // real seconds per emulated second; 0: as fast as it computes
    // Set when a Source key is given: what drives the circuit in a generator's place.
    std::optional<ScenarioSource> source;
    // Volts on both terminals of each input, indexed by channel.
    std::vector<double> commonModes;
};

// The board's keys for this model into board; false, with the section's error naming the key, for
// a value that is not understood or a key the model has no use for (a resistor beyond its
// resistance ranges, a source beside its own generator, an input it does not have).
bool readScenarioBoard(ScenarioSection& read, const ScenarioModel& model, ScenarioBoard& board);

// The inputs of a circuit wired for the model, driven as the board's keys say: by the source, when
// one is set, and with each input's common-mode voltage; std::out_of_range for a common-mode
// voltage of an input the circuit does not have.
std::shared_ptr<AnaloguePath> boardInputs(const ScenarioBoard& board, Circuit wired);

}  // namespace Marlix::Emulator
