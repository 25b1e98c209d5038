#pragma once
// The steady state of a circuit under a sine, as phasors: exact at one frequency and taken from the
// circuit's description alone, with no state matrices and no time stepping. What a reference for a
// measured frequency response is computed from; the emulated instruments never use it.
#include <complex>

#include "emulator/circuit.h"

namespace Marlix::Emulator {

struct InputPhasors {
    std::complex<double> receiver;
    std::complex<double> source;
};

// The VK7's two inputs' voltages per volt of the generator's open-circuit sine behind sourceOhms,
// the inputs' impedances included; an open or absent input reads 0. Throws std::invalid_argument unless frequency and source are above 0.
InputPhasors circuitPhasors(const Circuit& circuit, double frequencyHz, double sourceOhms);

}  // namespace Marlix::Emulator
