#pragma once
// A circuit with the generator's source impedance, its output low-pass and the inputs' 1 MΩ, as a
// linear system driven by the generator's open-circuit voltage u:
//   x' = a x + b u,   v = c x + d u
// with v the voltages of the receiver input (row 0) and the source input (row 1).
#include <optional>
#include <string>

#include "emulator/circuit.h"
#include "emulator/smallmatrix.h"

namespace Marlix::Emulator {

constexpr double kInputOhms = 1e6;

struct StateSpace {
    Matrix a;  // n x n, n = 0 for a circuit without inductors, capacitors and low-pass
    Matrix b;  // n x 1
    Matrix c;  // 2 x n
    Matrix d;  // 2 x 1
};

// Nothing, with the reason in error, when the circuit has no single steady state: a node that only
// inductors reach, or a charge or current that no resistance settles. lowPassHz 0: no low-pass.
std::optional<StateSpace> circuitStateSpace(const Circuit& circuit, double sourceOhms, double lowPassHz,
                                            std::string& error);

}  // namespace Marlix::Emulator
