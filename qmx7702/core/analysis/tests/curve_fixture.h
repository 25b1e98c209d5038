/*
 * Builds synthetic measurements from a list of sweep stages: the stages give the frequencies,
 * three functions of point index and frequency give the values, and the finished points are then
 * run through impedance processing. The stage helpers fill in a logarithmic or a linear stage, and
 * a finished curve can be put into a slot of a curve array. A separate check tells whether a grid
 * of values is evenly spaced.
 */
#pragma once
// Measurement curves for the comparison tests: sweeps of given stages whose points follow
// functions of the point index, processed as the analysis page processes them.
#include <cmath>
#include <functional>
#include <vector>

#include "core/analysis/curvearray.h"

using TPointValue = std::function<double(int index, double frequency)>;

// A function left at its default gives every point the same value, so a test sets only the
// quantity it varies.
struct TCurveShape {
    TPointValue Magnitude = [](int, double) { return -20.0; };
    TPointValue Phase = [](int, double) { return 0.0; };
    TPointValue U2 = [](int, double) { return 0.1; };
};

// The frequencies a sweep of these stages measures, each boundary once.
inline std::vector<double> SweepFrequencies(const std::vector<TSweepStage>& stages) {
    std::vector<double> frequencies;
    for (const TSweepStage& stage : stages) {
        const int n = stage.PointsPerSweep;
        // Later stages skip their first point, which repeats the last one before it: 10..100 and
        // 100..1000 with 3 points each give 3 + 2 = 5 frequencies.
        for (int k = frequencies.empty() ? 0 : 1; k < n; ++k) {
            // Runs from 0 to exactly 1, so both ends are measured; the first stage needs at least
            // two points.
            const double t = static_cast<double>(k) / (n - 1);
            frequencies.push_back(
                stage.SweepModeLog != 0
                    ? std::pow(10.0, std::log10(stage.StartFrequency) +
                                         (std::log10(stage.StopFrequency) - std::log10(stage.StartFrequency)) * t)
                    : stage.StartFrequency + (stage.StopFrequency - stage.StartFrequency) * t);
        }
    }
    return frequencies;
}

// Nothing checks the given frequencies against the stages stored in the configuration.
inline TMeasurementData MakeCurve(const std::vector<TSweepStage>& stages, const std::vector<double>& frequencies,
                                  const TCurveShape& shape = {}) {
    TMeasConfig config;
    config.SetStages(stages);
    TMeasurementData measurement(TMeasInfo(), config);
    for (int i = 0; i < static_cast<int>(frequencies.size()); ++i) {
        const double f = frequencies[static_cast<std::size_t>(i)];
        measurement.AddPoint(f, shape.Magnitude(i, f), shape.Phase(i, f), 1.0, shape.U2(i, f));
    }
    // Processing follows the loop because it has to see all the points.
    measurement.ResetProcessed();
    measurement.CalcImpedance();
    return measurement;
}

inline TMeasurementData MakeCurve(const std::vector<TSweepStage>& stages, const TCurveShape& shape = {}) {
    return MakeCurve(stages, SweepFrequencies(stages), shape);
}

inline TSweepStage LogStage(double start, double stop, std::uint16_t points) {
    return {start, stop, 1, points};
}

inline TSweepStage LinStage(double start, double stop, std::uint16_t points) {
    return {start, stop, 0, points};
}

inline void PutCurve(TCurveArray& curves, std::int32_t slot, const TMeasurementData& measurement) {
    curves.SetMeasurementCurve(slot, "", measurement, slot, TDUTInfo());
}

// True when the grid's steps are equal (linear) or its ratios are (logarithmic).
inline bool EvenlySpaced(const TDoubleArray& grid, bool logarithmic) {
    // The step from 0 to 1 is the yardstick, so a grid of fewer than three values counts as even.
    for (std::size_t k = 2; k < grid.size(); ++k) {
        const double first = logarithmic ? grid[1] / grid[0] : grid[1] - grid[0];
        const double step = logarithmic ? grid[k] / grid[k - 1] : grid[k] - grid[k - 1];
        if (std::fabs(step - first) > 1e-9 * std::fabs(first))
            return false;
    }
    return true;
}
