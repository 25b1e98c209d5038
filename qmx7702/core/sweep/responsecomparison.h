#pragma once
// A measured frequency response against a reference curve at the same frequencies: per point the
// stored gain, phase and source voltage against the reference's, the largest differences, where
// each curve peaks and where its phase crosses zero, and a verdict by fixed tolerances. The sweep
// tool's comparison and the end-to-end test share it; each brings its own reference.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/document/dataseries.h"

// Looser limits for the points where the reference lies below a level: deep notches carry little
// signal against the inputs' noise.
struct TToleranceBand {
    double BelowDb = 0.0;
    double GainDb = 0.0;
    double PhaseDegrees = 0.0;  // 180 or more: the phase is not judged
};

struct TComparisonTolerances {
    double GainDb = 0.1;
    double PhaseDegrees = 1.0;
    double U1Percent = 1.0;
    double CrossingPercent = 0.2;  // of the reference's zero crossing
    std::vector<TToleranceBand> Deeper;  // the lowest band a point lies in applies to it
};

// What the sweep tool judges a measurement of any circuit by: the limits above where the
// reference lies above -40 dB, 0.5 dB and 3° down to -70 dB, 3 dB and no phase below.
TComparisonTolerances BandedTolerances();

struct TResponseComparison {
    std::int32_t Points = 0;  // compared
    double MaxGainDifference = 0.0;   // dB
    double MaxPhaseDifference = 0.0;  // degrees, each difference wrapped into ±180
    double MaxU1Difference = 0.0;     // percent of the reference
    std::int32_t PeakPoint = -1;      // of the largest gain
    std::int32_t ReferencePeakPoint = -1;
    std::optional<double> ZeroCrossing;  // Hz
    std::optional<double> ReferenceZeroCrossing;
    std::int32_t Outside = 0;  // points whose gain or phase lies beyond its band's limits
    bool Pass = false;
};

// Compares the raw values (Magnitude, Phase, U1) point by point. The verdict passes when both
// curves have the same number of points, at least one, every difference lies within its
// tolerance (the band's where the reference lies in a deeper band), the measured curve peaks where the reference lies within the gain tolerance of its
// own peak (so at the reference's peak point for a resonance, anywhere for a flat curve), and,
// when the reference's phase crosses zero, the measured phase crosses it within the crossing
// tolerance. referenceCrossing, when given, stands for the reference's own crossing: the exact
// one of a curve known between the points.
TResponseComparison CompareResponses(const TDataSeries& measured, const TDataSeries& reference,
                                     std::optional<double> referenceCrossing = std::nullopt,
                                     const TComparisonTolerances& tolerances = {});

// Where the phase first changes sign between two neighbours (not across the ±180° seam),
// interpolated linearly over lg f; a point at exactly 0° between two of opposite sign is the
// crossing itself. Nothing when the phase never changes sign.
std::optional<double> PhaseZeroCrossing(const TDataSeries& series);
