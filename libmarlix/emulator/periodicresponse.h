#pragma once
// The steady state of a linear system driven by a generator's repeated staircase: exact at any
// instant, for any staircase, without simulating the periods before it.
#include <array>
#include <cstddef>
#include <vector>

#include "emulator/circuitmodel.h"
#include "emulator/generatordrive.h"

namespace Marlix::Emulator {

// Volts per input, indexed by the input's channel.
using InputVoltages = std::array<double, 2>;

class PeriodicResponse {
  public:
    // One pass over the drive's levels. Throws std::domain_error when the circuit has no periodic
    // steady state under this drive (a lossless resonance at a harmonic of the period).
    PeriodicResponse(const StateSpace& system, GeneratorDrive drive);

    InputVoltages at(double seconds) const;

  private:
    // (x, level) from the start of level from to the start of level to, within one spacing;
    // a run of equal levels in as many steps as its length has binary digits.
    void advance(std::vector<double>& held, std::vector<double>& scratch, std::size_t from, std::size_t to) const;
    // (x, level) moved on by this fraction of a level; term and next are buffers of held's size.
    void intoLevel(std::vector<double>& held, std::vector<double>& term, std::vector<double>& next,
                   double fraction) const;

    std::size_t order_ = 0;
    GeneratorDrive drive_;
    StateSpace system_;
    // The state at every spacing-th level boundary of the period.
    std::size_t spacing_ = 1;
    std::vector<double> checkpoints_;
    // e^(A h 2^j): 2^j levels of one value.
    std::vector<Matrix> runs_;
    // The system with the level as a held input, over one level (A h), and e^(A h / 2^(i+1)) for
    // as many i as the time within a level needs before a Taylor series takes over.
    Matrix generator_;
    double generatorNorm_ = 0.0;
    std::vector<Matrix> fractions_;
    InputVoltages rest_{};
};

}  // namespace Marlix::Emulator
