/*
 * Counts a sweep's points within a range, builds grids of frequencies and interpolates between two
 * points, with finiteness checks turning infinities and NaN into refusals.
 */
#include "core/analysis/curvegrid.h"

#include <cmath>
#include <limits>

std::optional<std::int32_t> PointsWithin(const TMeasConfig& config, double a, double b) {
    const double start = config.GetStartFrequency();
    const double stop = config.GetStopFrequency();
    // A logarithmic sweep from 10 Hz to 1 MHz with 50 points, asked for 100 Hz to 10 kHz, has a
    // share of 2/5 and so 20 points.
    const double share = config.GetSweepMode() == -1
                             ? (b - a) / (stop - start)
                             : (std::log10(b) - std::log10(a)) / (std::log10(stop) - std::log10(start));
    const double count = std::nearbyint(share * config.GetTotalPoints());
    if (!std::isfinite(count) || count < 0 || count > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(count);
}

bool MakeFrequencyGrid(double a, double b, std::int32_t n, bool logarithmic, TDoubleArray& grid) {
    grid.clear();
    if (n == 0)
        return true;
    if (n < 2 || (logarithmic && !(a > 0)))
        return false;
    const double low = logarithmic ? std::log10(a) : a;
    const double high = logarithmic ? std::log10(b) : b;
    grid.reserve(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        // The first k gives low and the last gives high; three logarithmic points from 10 to 1000
        // are 10, 100, 1000. Refusing n = 1 above keeps the divisor from being zero.
        const double position = low + (high - low) * k / (n - 1);
        const double frequency = logarithmic ? std::pow(10.0, position) : position;
        if (!std::isfinite(frequency))
            return false;
        grid.push_back(frequency);
    }
    return true;
}

std::optional<double> Interpolate(double p, double q, double pf, double qf, double f) {
    if (pf == qf)
        return std::nullopt;
    const double value = p + (q - p) / (qf - pf) * (f - pf);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}
