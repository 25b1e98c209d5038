#pragma once
// The steady state of a linear system under a sine with an offset: each output's phasor from the
// state-space model, (jw - a)^-1 b through c plus d, and its gain at DC. Exact at any instant.
#include "emulator/circuitmodel.h"
#include "emulator/periodicresponse.h"
#include "emulator/scenariosource.h"

namespace Marlix::Emulator {

class SineResponse {
  public:
    // Throws std::domain_error when the system resonates without loss at the sine's frequency or
    // holds no single level at DC.
    SineResponse(const StateSpace& system, const ScenarioSource& source);

    InputVoltages at(double seconds) const;

  private:
    double frequencyHz_;
    double phaseTurns_;
    std::size_t inputs_;
    InputVoltages steady_{};  // what the offset holds
    InputVoltages inPhase_{};  // times sin of the source's angle
    InputVoltages quadrature_{};  // times its cos
};

}  // namespace Marlix::Emulator
