/*
 * Computes what a circuit's inputs read under a steady sine, using complex impedances at one
 * frequency. The ladder is reduced to a shunt admittance per node and the series impedances
 * between them. One pass from the far end to the terminal finds the load each node sees, and a
 * second pass outwards divides the source's voltage down the ladder.
 */
#include "emulator/circuitphasors.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "emulator/circuitmodel.h"

namespace Marlix::Emulator {
namespace {

using Complex = std::complex<double>;
using Kind = CircuitElement::Kind;

// The frequency must be above 0, or a capacitor divides by zero; circuitPhasors checks this before
// calling.
Complex impedanceOf(const CircuitElement& element, double omega) {
    switch (element.kind) {
        case Kind::Resistor:
            return element.value;
        case Kind::Inductor:
            return {0.0, omega * element.value};
        case Kind::Capacitor:
            return {0.0, -1.0 / (omega * element.value)};
        case Kind::Series: {
            Complex sum = 0.0;
            for (const CircuitElement& part : element.parts)
                sum += impedanceOf(part, omega);
            return sum;
        }
        case Kind::Parallel: {
            Complex admittance = 0.0;
            for (const CircuitElement& part : element.parts)
                admittance += 1.0 / impedanceOf(part, omega);
            return 1.0 / admittance;
        }
    }
    return 0.0;
}

}  // namespace

InputPhasors circuitPhasors(const Circuit& circuit, double frequencyHz, double sourceOhms) {
    // The comparisons are negated so that NaN is refused too.
    if (!(frequencyHz > 0.0) || !std::isfinite(frequencyHz) || !(sourceOhms > 0.0) || !std::isfinite(sourceOhms))
        throw std::invalid_argument("circuit phasors need a frequency and a source impedance above 0");
    const double omega = 2.0 * std::numbers::pi * frequencyHz;

    // The ladder as shunt admittances per node and the series impedances between them.
    std::vector<Complex> shunts(1, 0.0);
    std::vector<Complex> series;
    for (const Circuit::Step& step : circuit.steps) {
        const Complex z = impedanceOf(step.element, omega);
        if (step.series) {
            series.push_back(z);
            shunts.emplace_back(0.0);
        } else {
            shunts.back() += 1.0 / z;
        }
    }
    for (const Circuit::Input& input : circuit.inputs)
        if (input.node)
            shunts.at(*input.node) += 1.0 / input.ohms;

    // What each node sees towards the far end, from there back to the terminal. Admittances keep an
    // open end (nothing beyond a node) finite.
    std::vector<Complex> seen(shunts.size());
    seen.back() = shunts.back();
    // The form y / (1 + z y) equals 1 / (z + 1 / y) but allows y = 0. With 50 Ohm in series before
    // a 50 Ohm shunt, 0.02 / (1 + 1) gives 0.01, or 100 Ohm. The loop counts down to 0 on an
    // unsigned index and is skipped without series elements.
    for (std::size_t k = series.size(); k-- > 0;)
        seen[k] = shunts[k] + seen[k + 1] / (1.0 + series[k] * seen[k + 1]);

    std::vector<Complex> voltages(shunts.size());
    // Continuing that example behind a 50 Ohm source: 1 / (1 + 0.5) leaves 0.667 V at the
    // terminal, and half of that, 0.333 V, at the far node.
    voltages[0] = 1.0 / (1.0 + sourceOhms * seen[0]);
    for (std::size_t k = 0; k < series.size(); ++k)
        voltages[k + 1] = voltages[k] / (1.0 + series[k] * seen[k + 1]);
    const auto at = [&](std::size_t channel) {
        const bool wired = channel < circuit.inputs.size() && circuit.inputs[channel].node;
        return wired ? voltages.at(*circuit.inputs[channel].node) : Complex{};
    };
    return {at(kReceiverInput), at(kSourceInput)};
}

}  // namespace Marlix::Emulator
