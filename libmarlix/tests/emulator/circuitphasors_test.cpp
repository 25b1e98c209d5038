// The phasor steady state of a scenario's circuit: against the closed form of a series RLC into
// 50 Ω, and against the circuit's state-space model for ladders with combinations.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>

#include "emulator/circuit.h"
#include "emulator/circuitmodel.h"
#include "emulator/circuitphasors.h"

using namespace Marlix::Emulator;
using Complex = std::complex<double>;

namespace {


// Runs the parser and hands back its circuit. EXPECT records a failure with the parser's reason,
// since ASSERT cannot be used in a function that returns a value; the caller then goes on with an
// empty Circuit.
Circuit parsed(const std::string& ladder, const std::string& receiver) {
    std::string error;
    const auto circuit = parseCircuit(ladder, receiver, error);
    EXPECT_TRUE(circuit) << error;
    return circuit.value_or(Circuit{});
}

// Amplitude ratio to decibels, hence 20 and not 10: a magnitude of 0.7238 gives -2.807 dB. A ratio
// of zero gives minus infinity.
double gainDb(Complex h) {
    return 20.0 * std::log10(std::abs(h));
}

// The principal value, from -180 to 180 degrees: positive where the numerator leads.
double phaseDegrees(Complex h) {
    return std::arg(h) * 180.0 / std::numbers::pi;
}

Complex parallelOf(Complex a, Complex b) {
    return a * b / (a + b);
}

// 10 Ω + 10 mH + 25 nF in series into 50 Ω, both inputs 1 MΩ, from a 50 Ω source.
struct SeriesRlc {
    // The reactance is ωL - 1/(ωC). At 10065.8 Hz both terms are about 632.5 Ω and cancel, which
    // leaves the 10 Ω alone.
    static Complex seriesImpedance(double f) {
        const double w = 2 * std::numbers::pi * f;
        return Complex(10.0, w * 0.01) + 1.0 / Complex(0.0, w * 25e-9);
    }
    static Complex ratio(double f) {
        // The receiver's 1 MΩ input loads the 50 Ω shunt, leaving 49.9975 Ω. Leaving it out would
        // miss the relative tolerance of 1e-12 by far.
        const Complex zt = parallelOf(50.0, 1e6);
        return zt / (seriesImpedance(f) + zt);
    }
    // RMS volts at the source input for a generator of 10 V peak.
    static double u1(double f) {
        // The source input's own 1 MΩ lies across the whole ladder, so it lowers this voltage but
        // cancels out of ratio().
        const Complex zin = parallelOf(seriesImpedance(f) + parallelOf(50.0, 1e6), 1e6);
        return 10.0 / std::sqrt(2.0) * std::abs(zin / (zin + 50.0));
    }
};

// Parsed on the first call and shared by the tests that follow, so it must stay const.
const Circuit& seriesRlc() {
    static const Circuit circuit = parsed("series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", "out");
    return circuit;
}

// Dividing by the source input takes the generator and its 50 Ω out of the result, leaving what
// the ladder does between the two inputs.
Complex ratioOf(const InputPhasors& p) {
    return p.receiver / p.source;
}

TEST(CircuitPhasors, SeriesRlcMatchesItsClosedFormAcrossTheBand) {
    const struct {
        double hertz;
        double db;
        double deg;
        double u1;
    } cases[] = {
        {20.0, -76.08, 89.99, 7.0707},
        {10341.84, -2.807, -29.70, 4.2396},
        {2e6, -68.01, -89.97, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        const InputPhasors p = circuitPhasors(seriesRlc(), c.hertz, 50.0);
        const Complex closed = SeriesRlc::ratio(c.hertz);
        // The bound scales with the expected value, so the ratio of about 1.6e-4 at 20 Hz is held
        // as tightly as the one near resonance.
        EXPECT_NEAR(std::abs(ratioOf(p) - closed), 0.0, 1e-12 * std::abs(closed));
        // The phasors are per volt of the generator; the factor turns them into RMS volts for 10 V
        // peak, 7.0711 V unloaded.
        EXPECT_NEAR(10.0 / std::sqrt(2.0) * std::abs(p.source), SeriesRlc::u1(c.hertz), 1e-9);
        // The figures the sweep's reference is quoted with.
        EXPECT_NEAR(gainDb(ratioOf(p)), c.db, 0.005);
        EXPECT_NEAR(phaseDegrees(ratioOf(p)), c.deg, 0.005);
        // A negative u1 marks a row with no quoted voltage; the closed form above still checks it.
        if (c.u1 > 0) {
            EXPECT_NEAR(10.0 / std::sqrt(2.0) * std::abs(p.source), c.u1, 0.00005);
        }
    }
}

TEST(CircuitPhasors, SeriesRlcTurnsThroughZeroPhaseAtItsResonance) {
    const double f0 = 1.0 / (2 * std::numbers::pi * std::sqrt(0.01 * 25e-9));
    EXPECT_NEAR(f0, 10065.8, 0.05);
    EXPECT_NEAR(phaseDegrees(ratioOf(circuitPhasors(seriesRlc(), f0, 50.0))), 0.0, 1e-9);
    // Below resonance the capacitor outweighs the inductor and the receiver leads. At 0.1 % off,
    // some 1.26 Ω of reactance against 60 Ω turns the phase by about 1.2 degrees, far above the
    // rounding allowed at f0.
    EXPECT_GT(phaseDegrees(ratioOf(circuitPhasors(seriesRlc(), f0 * 0.999, 50.0))), 0.0);
    EXPECT_LT(phaseDegrees(ratioOf(circuitPhasors(seriesRlc(), f0 * 1.001, 50.0))), 0.0);
}

// c (jωI − a)⁻¹ b + d, solved as the real system of twice the order.
Complex stateSpaceResponse(const StateSpace& s, std::size_t row, double hertz) {
    const double w = 2 * std::numbers::pi * hertz;
    const std::size_t n = s.a.rows();
    Complex response = s.d(row, 0);
    if (n == 0)
        return response;
    // With x = u + jv the equation splits into -a u - ω v = b and ω u - a v = 0: u fills the upper
    // n rows, v the lower. The entries not written below have to be zero from construction.
    Matrix m(2 * n, 2 * n);
    Matrix rhs(2 * n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            m(i, j) = -s.a(i, j);
            m(n + i, n + j) = -s.a(i, j);
        }
        m(i, n + i) = -w;
        m(n + i, i) = w;
        rhs(i, 0) = s.b(i, 0);
    }
    const auto x = solve(m, rhs);
    EXPECT_TRUE(x);
    if (!x)
        return {};
    for (std::size_t i = 0; i < n; ++i)
        response += s.c(row, i) * Complex((*x)(i, 0), (*x)(n + i, 0));
    return response;
}

TEST(CircuitPhasors, LaddersAgreeWithTheirStateSpaceModel) {
    const struct {
        const char* ladder;
        const char* receiver;
    } ladders[] = {
        {"direct", ""},
        {"series 1 kOhm, node out, shunt 159.155 nF", "out"},
        {"shunt (1 kOhm || 10 nF) + 1 uH, series 2.2 kOhm, node far, shunt 100 pF", "far"},
        {"series 100 Ohm, node mid, shunt 1 uF || (10 Ohm + 1 mH), series 47 Ohm + 2 mH, shunt 1 kOhm", "mid"},
        {"series 10 Ohm + 10 mH + 25 nF, node out, shunt 50 Ohm", "terminal"},
        {"series 50 Ohm, series 20 Ohm || 1 nF, node end, shunt 300 Ohm, shunt 3.3 nF", "end"},
    };
    for (const auto& l : ladders) {
        SCOPED_TRACE(l.ladder);
        const Circuit circuit = parsed(l.ladder, l.receiver);
        std::string error;
        // The model does not depend on frequency, so one per ladder serves all five. Its output
        // row 0 is the receiver and row 1 the source.
        const auto system = circuitStateSpace(circuit, 50.0, 0.0, error);
        ASSERT_TRUE(system) << error;
        for (const double hertz : {20.0, 1234.5, 1e5, 2e6, 3e7}) {
            SCOPED_TRACE(hertz);
            const InputPhasors p = circuitPhasors(circuit, hertz, 50.0);
            const Complex receiver = stateSpaceResponse(*system, 0, hertz);
            const Complex source = stateSpaceResponse(*system, 1, hertz);
            // The bound is absolute up to a magnitude of 1 and relative above it, so a response
            // near zero does not ask for more digits than the solve can give.
            EXPECT_NEAR(std::abs(p.receiver - receiver), 0.0, 1e-9 * std::max(1.0, std::abs(receiver)));
            EXPECT_NEAR(std::abs(p.source - source), 0.0, 1e-9 * std::max(1.0, std::abs(source)));
        }
    }
}

TEST(CircuitPhasors, RefusesAFrequencyOrSourceThatIsNotAboveZero) {
    // NaN compares false with everything, so a check written as "not above zero" catches it where
    // "zero or less" would let it through.
    for (const double hertz : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)})
        EXPECT_THROW(circuitPhasors(seriesRlc(), hertz, 50.0), std::invalid_argument) << hertz;
    for (const double ohms : {0.0, -50.0, std::nan("")})
        EXPECT_THROW(circuitPhasors(seriesRlc(), 1000.0, ohms), std::invalid_argument) << ohms;
}

}  // namespace
