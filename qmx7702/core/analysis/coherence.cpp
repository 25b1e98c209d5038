// The coherence of several measurement curves: each source's input and output spectrum on a
// common grid, then per grid point the coherence over the sources.
#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "core/analysis/curvearray.h"
#include "core/analysis/curvegrid.h"

namespace {

// Absolute, Hz: a grid point this close outside a pair of points still takes their values.
constexpr double kTolerance = 1e-5;

// X = U1 and Y = U2 at the phase, interpolated at f between P and Q.
bool spectrumAt(const TData& p, const TData& q, double f, std::complex<double>& x, std::complex<double>& y) {
    // Takes the field by member pointer, so the three values below share the same end points and
    // the same frequency.
    const auto at = [&](double TData::*field) { return Interpolate(p.*field, q.*field, p.Frequency, q.Frequency, f); };
    const auto u1 = at(&TData::ProcessedU1);
    const auto u2 = at(&TData::ProcessedU2);
    const auto phase = at(&TData::ProcessedPhase);
    if (!u1 || !u2 || !phase)
        return false;
    // U1 is the phase reference and stays real, so the whole phase goes into Y. With U2 = 2 and a
    // phase of 90 degrees, Y is about (0, 2). The stored phase is in degrees and the trigonometric
    // functions need radians.
    const double angle = *phase * std::numbers::pi / 180.0;
    x = {*u1, 0.0};
    y = {*u2 * std::cos(angle), *u2 * std::sin(angle)};
    return true;
}

// The source's spectra on the grid; they end after the last grid point the source covers, and
// points it does not cover inside that stay 0.
bool sourceSpectrum(const TDataSeries& series, const TDoubleArray& grid, TCoherenceArray& spectrum) {
    const std::int32_t count = series.GetCount();
    // The walk below reads points j and j + 1 from the start, so one point is not enough.
    if (count < 2)
        return false;
    // Lives outside the grid loop and only grows: grid and series both ascend, so a pair that has
    // been passed is not needed again.
    std::int32_t j = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const double f = grid[k];
        for (;;) {
            const TData& p = *series.GetPoint(j);
            const TData& q = *series.GetPoint(j + 1);
            if (f + kTolerance >= p.Frequency && f <= q.Frequency + kTolerance) {
                // Growing to k + 1 fills skipped grid points with 0. If the first covered point is
                // k = 2, the arrays get length 3 and entries 0 and 1 are 0. Grid points after the
                // last covered one add no length.
                spectrum[0].resize(k + 1);
                spectrum[1].resize(k + 1);
                if (!spectrumAt(p, q, f, spectrum[0][k], spectrum[1][k]))
                    return false;
                break;
            }
            // Moves on only while another pair exists; with three points j stops at 1, which keeps
            // j + 1 valid. Otherwise f lies below this pair or beyond the last one, and the grid
            // point gets no value.
            if (f > q.Frequency + kTolerance && j + 2 < count) {
                ++j;
                continue;
            }
            break;
        }
    }
    return true;
}

// Sets the length of the result: the end of the grid that no source reaches is left out.
std::size_t longestSpectrum(const TCoherenceList& list) {
    std::size_t length = 0;
    for (const TCoherenceArray& spectrum : list)
        length = std::max({length, spectrum[0].size(), spectrum[1].size()});
    return length;
}

std::complex<double> valueAt(const TComplexArray& values, std::size_t k) {
    return k < values.size() ? values[k] : std::complex<double>();
}

bool isFinite(std::complex<double> value) {
    return std::isfinite(value.real()) && std::isfinite(value.imag());
}

}  // namespace

// The caller sizes both outputs to at least the longest spectrum. A failure at a later grid point
// leaves earlier entries already written, so the outputs count only when this returns true. Two
// sources with X = 1 and Y = 1 give sums of 2, 2 and 2 and a coherence of 2 / sqrt(4) = 1; with Y
// = 1 and Y = -1 the cross sum is 0 and so is the coherence.
bool TCurveArray::CoherenceOfSpectra(const TCoherenceList& list, TDoubleArray& magnitudes, TDoubleArray& phases) {
    const std::size_t length = longestSpectrum(list);
    if (magnitudes.size() < length || phases.size() < length)
        return false;
    for (std::size_t k = 0; k < length; ++k) {
        std::complex<double> sxx, syy, sxy;
        for (const TCoherenceArray& spectrum : list) {
            // A source that ends before k counts as 0 there, as a gap inside its spectrum does.
            const std::complex<double> x = valueAt(spectrum[0], k);
            const std::complex<double> y = valueAt(spectrum[1], k);
            // A value times its conjugate has no imaginary part, so using only the real parts of
            // sxx and syy below loses nothing.
            sxx += x * std::conj(x);
            syy += y * std::conj(y);
            // Conjugating X makes the argument of the sum the phase of Y relative to X; swapping
            // the two would flip its sign.
            sxy += std::conj(x) * y;
        }
        // Tested before the comparison with 0, because NaN also compares unequal to 0 and would go
        // on into the division.
        if (!isFinite(sxx) || !isFinite(syy) || !isFinite(sxy))
            return false;
        if (std::abs(sxx) != 0.0 && std::abs(syy) != 0.0) {
            const std::complex<double> gamma = sxy / std::sqrt(sxx.real() * syy.real());
            if (!isFinite(gamma))
                return false;
            // Rounding can put a full coherence a hair above 1.
            magnitudes[k] = std::min(std::abs(gamma), 1.0);
            // In radians; CalcCoherence turns it into degrees.
            phases[k] = std::arg(gamma);
        } else {
            // Without input or output power the quotient is undefined, so the previous point's
            // values are repeated. The first point has none before it and takes full coherence at
            // phase 0.
            magnitudes[k] = k == 0 ? 1.0 : magnitudes[k - 1];
            phases[k] = k == 0 ? 0.0 : phases[k - 1];
        }
    }
    return true;
}

// Returns the first source that has a point without a finite U1 or U2, or 0 when there is none.
// Whole series are checked, not just the range the sources share, and a source without points
// passes.
std::int32_t TCurveArray::CoherenceSourceWithoutVoltages(std::int32_t slot) const {
    for (const std::uint16_t source : GetCurve(slot).CoherenceSources) {
        const TDataSeries& series = GetMeasurement(source).Series;
        for (std::int32_t i = 0; i < series.GetCount(); ++i) {
            const TData& point = *series.GetPoint(i);
            if (!std::isfinite(point.ProcessedU1) || !std::isfinite(point.ProcessedU2))
                return source;
        }
    }
    return 0;
}

// Works on local data throughout, so a false return, also after an exception, leaves the slot's
// earlier Result in place.
bool TCurveArray::CalcCoherence(std::int32_t slot) {
    try {
        TCurve& curve = GetCurve(slot);
        double start = kAnalysisLowestFrequency;
        double stop = kAnalysisHighestFrequency;
        for (const std::uint16_t source : curve.CoherenceSources) {
            const TMeasConfig& config = GetMeasurement(source).Config;
            start = std::max(start, config.GetStartFrequency());
            stop = std::min(stop, config.GetStopFrequency());
        }
        // Sources without a common range end here: 10 to 100 Hz with 1000 to 10000 Hz would give a
        // start of 1000 above a stop of 100.
        if (!(start <= stop))
            return false;
        std::int32_t n = 0;
        std::int32_t linearSources = 0;
        for (const std::uint16_t source : curve.CoherenceSources) {
            const TMeasConfig& config = GetMeasurement(source).Config;
            const auto points = PointsWithin(config, start, stop);
            if (!points)
                return false;
            // The source with the most points in the common range sets the density of the grid.
            n = std::max(n, *points);
            // Mode -1 counts as linear and every other mode as logarithmic.
            linearSources += config.GetSweepMode() == -1 ? 1 : 0;
        }
        const std::int32_t logarithmicSources =
            static_cast<std::int32_t>(curve.CoherenceSources.size()) - linearSources;
        TDoubleArray grid;
        // The majority of the sources decides the spacing, and a tie, such as one of each, gives a
        // logarithmic grid.
        if (n <= 1 || !MakeFrequencyGrid(start, stop, n, linearSources <= logarithmicSources, grid))
            return false;

        TCoherenceList list(curve.CoherenceSources.size());
        for (std::size_t s = 0; s < list.size(); ++s) {
            if (!sourceSpectrum(GetMeasurement(curve.CoherenceSources[s]).Series, grid, list[s]))
                return false;
        }
        // Sizing both arrays to this length meets the size check in CoherenceOfSpectra. It cannot
        // exceed the grid, so grid[k] below stays in range.
        const std::size_t length = longestSpectrum(list);
        TDoubleArray magnitudes(length), phases(length);
        if (!CoherenceOfSpectra(list, magnitudes, phases))
            return false;

        TDataSeries result;
        for (std::size_t k = 0; k < length; ++k) {
            result.AddEmptyPoint();
            TData& point = *result.GetLastPoint();
            point.Frequency = grid[k];
            point.ProcessedMagnitude = magnitudes[k];
            // The same coherence goes into the field of each non-phase display, so the curve has
            // values whichever of them is shown.
            point.Impedance = magnitudes[k];
            point.Admittance = magnitudes[k];
            point.Ratio = magnitudes[k];
            point.ProcessedPhase = phases[k] * 180.0 / std::numbers::pi;
        }
        curve.Result = std::move(result);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
