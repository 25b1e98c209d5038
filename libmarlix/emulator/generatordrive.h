#pragma once
// What an emulated generator's terminal drives into the circuit behind it, in emulated seconds: a
// staircase of held levels repeated period after period, behind the generator's source impedance
// and its output low-pass. The generator builds it from its registers; the analogue path turns it
// into the voltages at the instrument's inputs. Transients after a change are not modelled: each
// drive is taken as having always run.
#include <limits>
#include <vector>

namespace Marlix::Emulator {

struct GeneratorDrive {
    // False while the terminal is disconnected (relay open): the circuit sees no source.
    bool connected = false;
    // Open-circuit volts of one period, already scaled, offset and limited; level k is held from
    // startTime + k / sampleRate on. A single level is a constant output.
    std::vector<double> levels{0.0};
    double sampleRate = 1.0;
    double startTime = 0.0;
    // From endTime on the terminal holds restLevel (the end of a counted burst).
    double endTime = std::numeric_limits<double>::infinity();
    double restLevel = 0.0;
    // Corner frequency of the output's first-order low-pass; 0 when there is none.
    double lowPassHz = 0.0;
    double sourceOhms = 50.0;
};

}  // namespace Marlix::Emulator
