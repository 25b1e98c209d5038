/*
 * Pairs two curves by index, folds the differences of each pair into running maxima and a count of
 * points outside their limits, then compares the peaks and phase zero crossings of the whole
 * curves and joins all of it into one verdict. Frequencies are not checked against each other, so
 * both series must come from the same frequency grid.
 */
#include "core/sweep/responsecomparison.h"

#include <algorithm>
#include <cmath>

#include "core/base/valuehelpers.h"

namespace {

// Among equal magnitudes the first point wins, and an empty series gives -1, which callers must
// test before using it as an index.
std::int32_t peakOf(const TDataSeries& series) {
    std::int32_t peak = -1;
    for (std::int32_t i = 0; i < series.GetCount(); ++i)
        if (peak < 0 || series.GetPoint(i)->Magnitude > series.GetPoint(peak)->Magnitude)
            peak = i;
    return peak;
}

double sign(double value) {
    return value > 0.0 ? 1.0 : value < 0.0 ? -1.0 : 0.0;
}

}  // namespace

TComparisonTolerances BandedTolerances() {
    TComparisonTolerances tolerances;
    tolerances.Deeper = {{-40.0, 0.5, 3.0}, {-70.0, 3.0, 180.0}};
    return tolerances;
}

std::optional<double> PhaseZeroCrossing(const TDataSeries& series) {
    // The last point of either sign before a change of sign.
    std::int32_t from = -1;
    for (std::int32_t i = 0; i < series.GetCount(); ++i) {
        const TData& p = *series.GetPoint(i);
        if (sign(p.Phase) == 0.0 || !std::isfinite(p.Phase))
            continue;
        if (from >= 0) {
            const TData& a = *series.GetPoint(from);
            // A step from 170° to -170° spans 340°, so it counts as the seam and not as a
            // crossing; the search then goes on from the later point.
            if (sign(a.Phase) != sign(p.Phase) && std::fabs(p.Phase - a.Phase) < 180.0) {
                if (i - from > 1)
                    return series.GetPoint(from + 1)->Frequency;
                const double lgA = std::log10(a.Frequency);
                const double lgB = std::log10(p.Frequency);
                // With +10° at 100 Hz and -30° at 1000 Hz the fraction is -10 / -40 = 0.25, so lg
                // f is 2.25 and the crossing lies near 178 Hz.
                return std::pow(10.0, lgA + (0.0 - a.Phase) / (p.Phase - a.Phase) * (lgB - lgA));
            }
        }
        from = i;
    }
    return std::nullopt;
}

TResponseComparison CompareResponses(const TDataSeries& measured, const TDataSeries& reference,
                                     std::optional<double> referenceCrossing,
                                     const TComparisonTolerances& tolerances) {
    TResponseComparison c;
    c.Points = std::min(measured.GetCount(), reference.GetCount());
    for (std::int32_t i = 0; i < c.Points; ++i) {
        const TData& m = *measured.GetPoint(i);
        const TData& r = *reference.GetPoint(i);
        double phase = m.Phase - r.Phase;
        // Without wrapping, 179° against -179° would count as 358° apart instead of 2°.
        WrapPhase(phase);
        // NaN never compares larger: a missing value would slip through, so it counts as infinite.
        const auto worse = [](double& largest, double difference) {
            largest = std::isnan(difference) ? INFINITY : std::max(largest, difference);
        };
        worse(c.MaxGainDifference, std::fabs(m.Magnitude - r.Magnitude));
        worse(c.MaxPhaseDifference, std::fabs(phase));
        // A reference voltage of 0 yields infinity or NaN here; both end as an infinite maximum,
        // which no finite U1Percent accepts.
        worse(c.MaxU1Difference, std::fabs(m.U1 - r.U1) / std::fabs(r.U1) * 100.0);
        double gainLimit = tolerances.GainDb;
        double phaseLimit = tolerances.PhaseDegrees;
        double lowest = INFINITY;
        // The bands may stand in any order. With those of BandedTolerances, a reference of -80 dB
        // matches both and takes the one below -70 dB, while -55 dB matches only the one below -40
        // dB.
        for (const TToleranceBand& band : tolerances.Deeper)
            if (r.Magnitude < band.BelowDb && band.BelowDb < lowest) {
                lowest = band.BelowDb;
                gainLimit = band.GainDb;
                phaseLimit = band.PhaseDegrees;
            }
        // Written so that a missing value lies outside.
        const bool gainWithin = std::fabs(m.Magnitude - r.Magnitude) <= gainLimit;
        const bool phaseWithin = phaseLimit >= 180.0 || std::fabs(phase) <= phaseLimit;
        if (!gainWithin || !phaseWithin)
            ++c.Outside;
    }
    c.PeakPoint = peakOf(measured);
    c.ReferencePeakPoint = peakOf(reference);
    c.ZeroCrossing = PhaseZeroCrossing(measured);
    c.ReferenceZeroCrossing = referenceCrossing ? referenceCrossing : PhaseZeroCrossing(reference);

    const bool sameCurve = c.Points > 0 && measured.GetCount() == reference.GetCount();
    const bool within = c.Outside == 0 && c.MaxU1Difference <= tolerances.U1Percent;
    // PeakPoint was found in the measured series but indexes the reference here, so sameCurve has
    // to be tested first: equal, non-zero counts keep both indexes in range.
    const bool peakAgrees =
        sameCurve && c.PeakPoint >= 0 &&
        reference.GetPoint(c.ReferencePeakPoint)->Magnitude - reference.GetPoint(c.PeakPoint)->Magnitude <=
            tolerances.GainDb;
    // A crossing only in the measured curve is no failure. With a reference crossing at 1000 Hz
    // and 0.2 percent, the measured one may lie up to 2 Hz away.
    const bool crossingAgrees =
        !c.ReferenceZeroCrossing ||
        (c.ZeroCrossing && std::fabs(*c.ZeroCrossing - *c.ReferenceZeroCrossing) <=
                               tolerances.CrossingPercent / 100.0 * *c.ReferenceZeroCrossing);
    c.Pass = sameCurve && within && peakAgrees && crossingAgrees;
    return c;
}
