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
    reference.Smooth(smoothingWindow);
    reference.ApplyProcessed();

    for (std::int32_t i = 0; i < measured.GetCount(); ++i)
        std::printf("%s\n", ComparisonPointLine(i, *measured.GetPoint(i), *reference.GetPoint(i)).c_str());
    // The reference's peak and zero crossing are found on the measured grid, as the measurement's
    // are: no measurement on a coarse grid can meet the exact resonance between its points.
    const TResponseComparison c = CompareResponses(measured, reference, std::nullopt, BandedTolerances());
    std::printf("%s\n", ComparisonSummaryLine(c).c_str());
    return c.Pass;
}
