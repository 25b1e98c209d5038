// The common grid of two curves, their difference and the band correlation of a comparison.
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/analysis/curvearray.h"
#include "core/analysis/curvegrid.h"
#include "core/base/notgiven.h"
#include "core/base/valuehelpers.h"

namespace {

// A grid point lies between two points when within this share of its frequency.
constexpr double kRelativeTolerance = 1e-5;

// Admittance is the one quantity a point may lack; the others must interpolate or the comparison
// fails.
bool finiteAdmittance(const TData& point) {
    return std::isfinite(point.Admittance);
}

// Sets grid point k of one curve's arrays (index side of data) from the pair P, Q.
bool interpolateInto(const TData& p, const TData& q, double f, std::size_t k, std::size_t side, TCompData& data) {
    const auto at = [&](double TData::*field) { return Interpolate(p.*field, q.*field, p.Frequency, q.Frequency, f); };
    const auto magnitude = at(&TData::ProcessedMagnitude);
    const auto phase = at(&TData::ProcessedPhase);
    const auto impedance = at(&TData::Impedance);
    const auto ratio = at(&TData::Ratio);
    // Nothing is stored until all the values are known, so a failure never leaves grid point k
    // half filled.
    if (!magnitude || !phase || !impedance || !ratio)
        return false;
    // If either end lacks an admittance, the grid point is marked as not given rather than failing
    // the whole curve.
    double admittance = NotGiven();
    if (finiteAdmittance(p) && finiteAdmittance(q)) {
        const auto value = at(&TData::Admittance);
        if (!value)
            return false;
        admittance = *value;
    }
    data.Magnitude[side][k] = *magnitude;
    data.Phase[side][k] = *phase;
    data.Impedance[side][k] = *impedance;
    data.Admittance[side][k] = admittance;
    data.Ratio[side][k] = *ratio;
    return true;
}

// One curve onto the grid with a cursor that only walks forward; grid points it does not reach
// keep 0.
bool resample(const TDataSeries& series, std::size_t side, TCompData& data) {
    // Needs a series of at least two points, since the loop reads j and j + 1 at once;
    // PrepareCompData turns shorter curves away first.
    const std::int32_t count = series.GetCount();
    std::int32_t j = 0;
    for (std::size_t k = 0; k < data.Frequency.size(); ++k) {
        const double f = data.Frequency[k];
        // Grows with the frequency: 0.01 Hz at 1 kHz and 10 Hz at 1 MHz.
        const double tolerance = f * kRelativeTolerance;
        for (;;) {
            const TData& p = *series.GetPoint(j);
            const TData& q = *series.GetPoint(j + 1);
            // On a match the cursor stays on this pair, because the next grid point may lie in it
            // too.
            if (p.Frequency <= f + tolerance && f <= q.Frequency + tolerance) {
                if (!interpolateInto(p, q, f, k, side, data))
                    return false;
                break;
            }
            // Steps forward only if f is not below the pair and a further pair exists. In the
            // other cases the zeros from sizeArrays remain.
            if (p.Frequency <= f && j + 2 < count) {
                ++j;
                continue;
            }
            break;
        }
    }
    return true;
}

// Must run after the grid is made and before resample, which writes by index and relies on the
// zeros for grid points a curve does not reach.
void sizeArrays(TCompData& data) {
    const std::size_t n = data.Frequency.size();
    for (auto* pair : {&data.Magnitude, &data.Phase, &data.Impedance, &data.Admittance, &data.Ratio}) {
        for (TDoubleArray& values : *pair)
            values.assign(n, 0.0);
    }
}

bool allFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Builds everything in a local result, so data is untouched unless true is returned. The grid
// covers only the range both sweeps share, which keeps either curve from being extended past its
// own sweep.
bool TCurveArray::PrepareCompData(std::int32_t first, std::int32_t second, TCompData& data) const {
    try {
        const TMeasurementData& m1 = GetMeasurement(first);
        const TMeasurementData& m2 = GetMeasurement(second);
        if (m1.GetPointCount() < 2 || m2.GetPointCount() < 2)
            return false;
        const TMeasConfig& c1 = m1.Config;
        const TMeasConfig& c2 = m2.Config;
        const double a = std::max(c1.GetStartFrequency(), c2.GetStartFrequency());
        const double b = std::min(c1.GetStopFrequency(), c2.GetStopFrequency());
        // Sweeps that do not overlap have nothing to compare: 10 to 100 Hz against 1 to 10 kHz
        // gives a = 1000 and b = 100.
        if (!(a <= b))
            return false;
        const std::int32_t mode1 = c1.GetSweepMode();
        const std::int32_t mode2 = c2.GetSweepMode();
        // One curve in mode 1 is enough for a logarithmic grid, and so are two in mode 0. Mode 0
        // with -1 gives a linear grid, as does -1 with -1.
        const bool logarithmic = mode1 == 1 || mode2 == 1 || (mode1 == 0 && mode2 == 0);
        const auto n1 = PointsWithin(c1, a, b);
        const auto n2 = PointsWithin(c2, a, b);
        TCompData result;
        // Takes the larger of the two point counts, so the denser curve keeps its resolution in
        // the shared range.
        if (!n1 || !n2 || !MakeFrequencyGrid(a, b, std::max(*n1, *n2), logarithmic, result.Frequency))
            return false;
        sizeArrays(result);
        if (!resample(m1.Series, 0, result) || !resample(m2.Series, 1, result))
            return false;
        data = std::move(result);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Subtracts Source2 from Source1 on their common grid. The slot's Result is replaced only after
// the last point has passed its checks; until then, and on failure, it keeps its earlier points.
bool TCurveArray::CalcDifference(std::int32_t slot) {
    try {
        TCurve& curve = GetCurve(slot);
        TCompData data;
        if (!PrepareCompData(curve.Source1, curve.Source2, data))
            return false;
        TDataSeries result;
        for (std::size_t k = 0; k < data.Frequency.size(); ++k) {
            result.AddEmptyPoint();
            TData& point = *result.GetLastPoint();
            point.Frequency = data.Frequency[k];
            point.ProcessedMagnitude = data.Magnitude[0][k] - data.Magnitude[1][k];
            point.ProcessedPhase = data.Phase[0][k] - data.Phase[1][k];
            // The difference of two phases can leave the range of a single one, as 170 - (-170) =
            // 340 does, so it is wrapped before being stored.
            WrapPhase(point.ProcessedPhase);
            point.Impedance = data.Impedance[0][k] - data.Impedance[1][k];
            point.Ratio = data.Ratio[0][k] - data.Ratio[1][k];
            // Admittance is left out of this check because it may be NaN; it has its own test
            // below.
            if (!allFinite({point.ProcessedMagnitude, point.ProcessedPhase, point.Impedance, point.Ratio}))
                return false;
            const double y1 = data.Admittance[0][k];
            const double y2 = data.Admittance[1][k];
            // NaN on purpose where either curve has no admittance: the chart leaves a gap there.
            point.Admittance = std::isfinite(y1) && std::isfinite(y2) ? y1 - y2 : NotGiven();
            // NaN passes as a gap, but an infinite value, as when two huge admittances of opposite
            // sign overflow, fails the curve.
            if (std::isinf(point.Admittance))
                return false;
        }
        curve.Result = std::move(result);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

constexpr double kEdgeTolerance = 1e-5;  // Hz; a point on an inner edge belongs to both bands
// Stands in for the infinite factor that rho = 1 would give.
constexpr double kFullCorrelation = 10.0;

// The correlation factor of x and y over [begin, end); false when the sums are not finite.
bool bandFactor(const TDoubleArray& x, const TDoubleArray& y, std::size_t begin, std::size_t end, double& r) {
    const double count = static_cast<double>(end - begin);
    // Stays 1 for an empty band, which therefore gets kFullCorrelation without a division by its
    // zero count.
    double rho = 1.0;
    if (end > begin) {
        double sumX = 0.0, sumY = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            sumX += x[i];
            sumY += y[i];
        }
        const double mx = sumX / count;
        const double my = sumY / count;
        double dx = 0.0, dy = 0.0, cxy = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            dx += (x[i] - mx) * (x[i] - mx);
            dy += (y[i] - my) * (y[i] - my);
            // Signed, as the standard defines the covariance: a mirrored curve correlates
            // negatively instead of scoring like an identical one.
            cxy += (x[i] - mx) * (y[i] - my);
        }
        dx /= count;
        dy /= count;
        cxy /= count;
        const double spread = std::sqrt(dx * dy);
        if (!allFinite({mx, my, dx, dy, cxy, spread}))
            return false;
        // Guards the division: a curve that is constant over the band has no variance, and rho
        // then keeps its starting value of 1.
        if (spread > 1e-16)
            rho = cxy / spread;
    }
    // Each further decimal 9 in rho adds 1: 0.9 gives 1 and 0.99 gives 2, while 0 gives 0 and -1
    // gives about -0.3. Below the threshold of 1e-9 the factor goes straight from about 9 to 10,
    // which also covers a rho that rounding has put above 1.
    r = 1.0 - rho < 1e-9 ? kFullCorrelation : -std::log10(1.0 - rho);
    return std::isfinite(r);
}

}  // namespace

// Correlates the magnitudes of two measurement slots band by band. The grid ascends, so each band
// is one contiguous slice of it and the two searches find its ends. The caller's bands change only
// when every band has succeeded.
bool TCurveArray::CalcBandCorrelation(std::int32_t first, std::int32_t second, TBandFactors& bands) const {
    TCompData data;
    if (!PrepareCompData(first, second, data))
        return false;
    const TDoubleArray& grid = data.Frequency;
    TBandFactors result;
    for (std::size_t b = 0; b < kBandCount; ++b) {
        // The tolerance widens the band at both ends. A grid point at exactly 100000 Hz is above
        // 99999.99999 and not above 100000.00001, so it counts in the first band and in the
        // second.
        const auto begin = std::find_if(grid.begin(), grid.end(),
                                         [&](double f) { return f > kBandEdges[b] - kEdgeTolerance; });
        // Starting at begin keeps the end from falling before it; a band without grid points gives
        // two equal positions and a count of 0.
        const auto end = std::find_if(begin, grid.end(),
                                      [&](double f) { return f > kBandEdges[b + 1] + kEdgeTolerance; });
        const auto i0 = static_cast<std::size_t>(begin - grid.begin());
        const auto i1 = static_cast<std::size_t>(end - grid.begin());
        result[b].Count = static_cast<std::int32_t>(i1 - i0);
        if (!bandFactor(data.Magnitude[0], data.Magnitude[1], i0, i1, result[b].R))
            return false;
    }
    bands = result;
    return true;
}
