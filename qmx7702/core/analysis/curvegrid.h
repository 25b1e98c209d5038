#pragma once
// The frequency grids the curve computations resample onto, and the linear interpolation
// between two points. Every helper answers false (or nothing) where the arithmetic has no
// finite answer, since C++ does not raise there.
#include <cstdint>
#include <optional>

#include "core/analysis/comparisondata.h"
#include "core/document/measconfig.h"

// The widest range the analysis works over, Hz.
inline constexpr double kAnalysisLowestFrequency = 10.0;
inline constexpr double kAnalysisHighestFrequency = 1e7;

// How many of the sweep's points fall between a and b, by the sweep's own spacing (linear for an
// all-linear sweep, else logarithmic), rounded half to even. Nothing when that is not a finite
// count of at least 0.
std::optional<std::int32_t> PointsWithin(const TMeasConfig& config, double a, double b);

// n points from a to b, both included. Empty for n = 0. False for one point, and for a
// logarithmic grid that does not lie above 0 Hz.
bool MakeFrequencyGrid(double a, double b, std::int32_t n, bool logarithmic, TDoubleArray& grid);

// p and q at the frequencies pf and qf, taken linearly at f. Nothing when pf equals qf or the
// result is not finite.
std::optional<double> Interpolate(double p, double q, double pf, double qf, double f);
