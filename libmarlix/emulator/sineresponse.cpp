/*
 * Solves the linear system once, in the constructor, for its response to the sine and to the
 * constant offset, and keeps three coefficients per output. Evaluating an instant then takes one
 * sine and one cosine, with no time stepping and no state carried over, so instants can be asked
 * for in any order.
 */
#include "emulator/sineresponse.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "emulator/smallmatrix.h"

namespace Marlix::Emulator {

SineResponse::SineResponse(const StateSpace& system, const ScenarioSource& source)
    : frequencyHz_(source.frequencyHz), phaseTurns_(source.phaseDegrees / 360.0), inputs_(system.c.rows()) {
    const std::size_t n = system.a.rows();
    const double omega = 2.0 * std::numbers::pi * source.frequencyHz;
    // (jw - a)(xr + j xi) = b as one real system: [-a, -w; w, -a] [xr; xi] = [b; 0].
    Matrix real(2 * n, 2 * n);
    Matrix driven(2 * n, 1);
    const Matrix minusA = system.a.scaled(-1.0);
    real.setBlock(0, 0, minusA);
    real.setBlock(n, n, minusA);
    for (std::size_t i = 0; i < n; ++i) {
        real(i, n + i) = -omega;
        real(n + i, i) = omega;
        driven(i, 0) = system.b(i, 0);
    }
    std::optional<Matrix> phasor;
    std::optional<Matrix> held;
    // Without states both optionals stay empty and the loops over n never touch them, so the gains
    // are d alone.
    if (n > 0) {
        // A smallest pivot of 0.0 refuses an exactly vanishing pivot but lets a nearly singular
        // system through.
        phasor = solve(real, driven, 0.0);
        held = solve(minusA, system.b, 0.0);
        if (!phasor || !held)
            throw std::domain_error("the circuit has no steady state under this sine");
    }
    for (std::size_t r = 0; r < inputs_; ++r) {
        double dcGain = system.d(r, 0);
        double re = system.d(r, 0);
        double im = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            dcGain += system.c(r, i) * (*held)(i, 0);
            re += system.c(r, i) * (*phasor)(i, 0);
            im += system.c(r, i) * (*phasor)(n + i, 0);
        }
        // Im((re + j im) e^(j angle)) = re sin(angle) + im cos(angle).
        steady_[r] = dcGain * source.offset;
        inPhase_[r] = re * source.amplitude;
        quadrature_[r] = im * source.amplitude;
    }
}

InputVoltages SineResponse::at(double seconds) const {
    // Whole turns dropped first, so that a late instant keeps its phase's digits.
    double turns = std::fmod(frequencyHz_ * seconds, 1.0) + phaseTurns_;
    // Subtracting the floor brings the sum into one turn, also for a negative phase: 0.75 + 0.5
    // gives 0.25 turns, an angle of pi/2.
    const double angle = 2.0 * std::numbers::pi * (turns - std::floor(turns));
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    InputVoltages v{};
    for (std::size_t r = 0; r < inputs_; ++r)
        v[r] = steady_[r] + inPhase_[r] * s + quadrature_[r] * c;
    return v;
}

}  // namespace Marlix::Emulator
