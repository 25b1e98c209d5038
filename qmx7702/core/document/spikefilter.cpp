// The spike filter of the analysis page: slope classes per point, removal of spikes, and linear
// refilling of the gaps they leave.
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/document/dataseries.h"
#include "core/base/notgiven.h"
#include "core/base/valuehelpers.h"

namespace {

enum class Slope { In, Up, Dn };

double valueOf(const TData& point, TFilterQuantity quantity) {
    return quantity == TFilterQuantity::Magnitude ? point.ProcessedMagnitude : point.ProcessedPhase;
}

double& valueRef(TData& point, TFilterQuantity quantity) {
    return quantity == TFilterQuantity::Magnitude ? point.ProcessedMagnitude : point.ProcessedPhase;
}

// The change of the value per percent of frequency step between a point and a neighbour on either
// side, the step taken relative to the point's own frequency. For the phase the neighbour is first
// brought within 180° of the point.
Slope slopeClass(const TData& point, const TData& neighbour, TFilterQuantity quantity, double threshold) {
    const double value = valueOf(point, quantity);
    double other = valueOf(neighbour, quantity);
    if (quantity == TFilterQuantity::Phase)
        UnwrapPhase(other, value);
    const double step = (neighbour.Frequency - point.Frequency) / point.Frequency * 100.0;
    const double slope = (other - value) / step;
    if (slope >= threshold)
        return Slope::Up;
    if (slope <= -threshold)
        return Slope::Dn;
    return Slope::In;
}

TDataStatus combine(Slope left, Slope right) {
    static constexpr TDataStatus kTable[3][3] = {
        // right:  In      Up      Dn
        {dsInIn, dsInUp, dsInDn},  // left In
        {dsUpIn, dsUpUp, dsUpDn},  // left Up
        {dsDnIn, dsDnUp, dsDnDn},  // left Dn
    };
    return kTable[static_cast<int>(left)][static_cast<int>(right)];
}

}  // namespace

bool TDataSeries::HasRisingFrequencies() const {
    for (std::size_t q = 0; q < points_.Size(); ++q) {
        const double f = points_[q].Frequency;
        if (!std::isfinite(f) || !(f > 0.0))
            return false;
        if (q > 0 && !(f > points_[q - 1].Frequency))
            return false;
    }
    return true;
}

std::vector<TDataStatus> TDataSeries::ClassifySlopes(const TAnalysisPara& para, TFilterQuantity quantity,
                                                     double limit) const {
    const std::size_t count = points_.Size();
    std::vector<TDataStatus> status(count, dsInIn);
    for (std::size_t q = 0; q < count; ++q) {
        const TData& point = points_[q];
        const double threshold = para.Factor(point.Frequency) * limit;
        const Slope left = q > 0 ? slopeClass(point, points_[q - 1], quantity, threshold) : Slope::In;
        const Slope right =
            q + 1 < count ? slopeClass(point, points_[q + 1], quantity, threshold) : Slope::In;
        status[q] = combine(left, right);
    }
    return status;
}

bool TDataSeries::DetectSpikes(const TAnalysisPara& para, TFilterQuantity quantity, double limit) {
    if (!HasRisingFrequencies())
        return false;
    const std::vector<TDataStatus> st = ClassifySlopes(para, quantity, limit);
    const std::size_t n = st.size();
    auto remove = [&](std::size_t q) { valueRef(points_[q], quantity) = NotGiven(); };
    // Removes the run of points of class `runClass` from q on; returns the first point after it.
    auto removeRun = [&](std::size_t q, TDataStatus runClass) {
        for (; q < n && st[q] == runClass; ++q)
            remove(q);
        return q;
    };
    auto is = [&](std::size_t q, TDataStatus cls) { return q < n && st[q] == cls; };
    auto isAny = [&](std::size_t q, TDataStatus a, TDataStatus b) { return is(q, a) || is(q, b); };

    std::size_t q = 0;
    while (q < n) {
        switch (st[q]) {
            case dsUpDn:  // a one-point peak, with the falling run after it
                remove(q);
                q = removeRun(q + 1, dsDnDn);
                break;
            case dsDnUp:  // a one-point dip
                remove(q);
                q = removeRun(q + 1, dsUpUp);
                break;
            case dsUpUp:
            case dsDnDn: {  // a run into a peak (or dip) is removed, a plain rise (or fall) is not
                const bool rising = st[q] == dsUpUp;
                std::size_t m = q;
                while (m < n && st[m] == st[q])
                    ++m;
                const bool spike = rising ? is(m, dsUpDn) || (is(m, dsUpIn) && isAny(m + 1, dsDnDn, dsInDn))
                                          : is(m, dsDnUp) || (is(m, dsDnIn) && isAny(m + 1, dsUpUp, dsInUp));
                if (spike)
                    removeRun(q, st[q]);
                q = m;
                break;
            }
            case dsUpIn:  // a flat-topped peak: up, flat, down
                if (isAny(q + 1, dsDnDn, dsInDn)) {
                    remove(q);
                    remove(q + 1);
                    q = removeRun(q + 2, dsDnDn);
                } else {
                    ++q;
                }
                break;
            case dsDnIn:  // a flat-bottomed dip
                if (isAny(q + 1, dsUpUp, dsInUp)) {
                    remove(q);
                    remove(q + 1);
                    q = removeRun(q + 2, dsUpUp);
                } else {
                    ++q;
                }
                break;
            default:
                ++q;
                break;
        }
    }
    return true;
}

void TDataSeries::InterpolateGaps(TFilterQuantity quantity) {
    const std::size_t n = points_.Size();
    std::size_t k = 0;
    while (k < n) {
        if (!std::isnan(valueOf(points_[k], quantity))) {
            ++k;
            continue;
        }
        std::size_t d = k;
        while (d < n && std::isnan(valueOf(points_[d], quantity)))
            ++d;
        if (d == n)
            break;    // a gap at the end has nothing to lead into
        if (k > 0) {  // a gap at the start has nothing before it
            const TData& before = points_[k - 1];
            const TData& after = points_[d];
            const double v0 = valueOf(before, quantity);
            double v1 = valueOf(after, quantity);
            if (quantity == TFilterQuantity::Phase)
                UnwrapPhase(v1, v0);
            for (std::size_t j = k; j < d; ++j) {
                double v = v0 + (v1 - v0) * (points_[j].Frequency - before.Frequency) /
                                    (after.Frequency - before.Frequency);
                if (quantity == TFilterQuantity::Phase)
                    WrapPhase(v);
                valueRef(points_[j], quantity) = v;
            }
        }
        k = d;
    }
}

bool TDataSeries::Filter(const TAnalysisPara& para, double magnitudeLimit, double phaseLimit) {
    if (!HasRisingFrequencies())
        return false;
    DetectSpikes(para, TFilterQuantity::Magnitude, magnitudeLimit);
    DetectSpikes(para, TFilterQuantity::Phase, phaseLimit);
    InterpolateGaps(TFilterQuantity::Magnitude);
    InterpolateGaps(TFilterQuantity::Phase);
    return true;
}
