#include "qmxsweep_reference.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include "core/sweep/comparisonlines.h"
#include "core/sweep/responsecomparison.h"
#include "emulator/circuitphasors.h"
#include "emulator/generatordrive.h"
#include "emulator/scenario.h"

namespace {

using Marlix::Emulator::Circuit;

Marlix::Emulator::InputPhasors phasorsAt(const Circuit& circuit, double hertz) {
    return circuitPhasors(circuit, hertz, Marlix::Emulator::GeneratorDrive{}.sourceOhms);
}

double degrees(std::complex<double> value) {
    return std::arg(value) * 180.0 / std::numbers::pi;
}

double phaseAt(const Circuit& circuit, double hertz) {
    const auto phasors = phasorsAt(circuit, hertz);
    return degrees(phasors.receiver / phasors.source);
}

// The points as the run stores them: gain and phase of the receiver against the source, both RMS
// voltages, the generator's peak voltage being half the measurement's (peak to peak) voltage.
TDataSeries responseAt(const TDataSeries& frequencies, const Circuit& circuit, double peakVolts) {
    TDataSeries response;
    for (std::int32_t i = 0; i < frequencies.GetCount(); ++i) {
        const double hertz = frequencies.GetPoint(i)->Frequency;
        const auto phasors = phasorsAt(circuit, hertz);
        const std::complex<double> ratio = phasors.receiver / phasors.source;
        const double u1 = peakVolts / std::numbers::sqrt2 * std::abs(phasors.source);
        response.AddPoint(hertz, 20.0 * std::log10(std::abs(ratio)), degrees(ratio), u1, u1 * std::abs(ratio));
    }
    return response;
}

// Where the circuit's phase itself crosses zero, bisected in lg f between the two stored
// frequencies around the crossing of its unsmoothed points.
std::optional<double> exactCrossing(const TDataSeries& unsmoothed, const Circuit& circuit) {
    const std::optional<double> estimate = PhaseZeroCrossing(unsmoothed);
    if (!estimate)
        return std::nullopt;
    double low = *estimate;
    double high = *estimate;
    for (std::int32_t i = 0; i < unsmoothed.GetCount(); ++i) {
        const double hertz = unsmoothed.GetPoint(i)->Frequency;
        if (hertz <= *estimate)
            low = hertz;
        if (hertz >= *estimate) {
            high = hertz;
            break;
        }
    }
    const bool lowPositive = phaseAt(circuit, low) > 0.0;
    for (int step = 0; step < 100 && high / low > 1.0 + 1e-12; ++step) {
        const double middle = std::sqrt(low * high);
        ((phaseAt(circuit, middle) > 0.0) == lowPositive ? low : high) = middle;
    }
    return std::sqrt(low * high);
}

}  // namespace

std::optional<Circuit> LoadScenarioCircuit(const std::string& scenario, std::string& error) {
    const auto loaded = Marlix::Emulator::loadScenario(scenario, error);
    if (!loaded)
        return std::nullopt;
    for (const auto& instrument : loaded->instruments)
        if (instrument.model == "VK7")
            return instrument.circuit.value_or(Circuit{});
    error = "no VK7 in the scenario";
    return std::nullopt;
}

bool PrintComparison(const TMeasurementData& measurement, const Circuit& circuit, std::int32_t smoothingWindow) {
    const TDataSeries& measured = measurement.Series;
    TDataSeries reference = responseAt(measured, circuit, measurement.Config.Voltage / 2.0);
    const std::optional<double> crossing = exactCrossing(reference, circuit);
    reference.Smooth(smoothingWindow);
    reference.ApplyProcessed();

    for (std::int32_t i = 0; i < measured.GetCount(); ++i)
        std::printf("%s\n", ComparisonPointLine(i, *measured.GetPoint(i), *reference.GetPoint(i)).c_str());
    const TResponseComparison c = CompareResponses(measured, reference, crossing);
    std::printf("%s\n", ComparisonSummaryLine(c).c_str());
    return c.Pass;
}
