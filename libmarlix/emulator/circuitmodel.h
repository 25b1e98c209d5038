#pragma once
// A circuit with its inputs' impedances, a source impedance and a generator's output low-pass, as a
// linear system driven by the source's open-circuit voltage u:
//   x' = a x + b u,   v = c x + d u
// with v the voltages of the circuit's inputs, a row per input (0 for an open one).
#include <optional>
#include <string>

#include "emulator/circuit.h"
#include "emulator/smallmatrix.h"

namespace Marlix::Emulator {

struct StateSpace {
    Matrix a;  // n x n, n = 0 for a circuit without inductors, capacitors and low-pass
    Matrix b;  // n x 1
    Matrix c;  // inputs x n
    Matrix d;  // inputs x 1
};

// Nothing, with the reason in error, when the circuit has no single steady state: a node that only
// inductors reach, or a charge or current that no resistance settles. lowPassHz 0: no low-pass.
std::optional<StateSpace> circuitStateSpace(const Circuit& circuit, double sourceOhms, double lowPassHz,
                                            std::string& error);

}  // namespace Marlix::Emulator
