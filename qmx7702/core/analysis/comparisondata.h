#pragma once
// What the curve comparisons compute on: two curves on one frequency grid, the spectra of the
// coherence sources, and the correlation factor of a frequency band.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

using TDoubleArray = std::vector<double>;
using TComplexArray = std::vector<std::complex<double>>;

// Two curves resampled onto one ascending grid (Hz). In each pair, [0] is the first curve and
// [1] the second; every array is as long as the grid. A grid point a curve does not reach holds
// 0; an admittance interpolated from a point without one is NaN.
struct TCompData {
    TDoubleArray Frequency;
    std::array<TDoubleArray, 2> Magnitude;
    std::array<TDoubleArray, 2> Phase;
    std::array<TDoubleArray, 2> Impedance;
    std::array<TDoubleArray, 2> Admittance;
    std::array<TDoubleArray, 2> Ratio;
};

// The input spectrum X ([0]) and output spectrum Y ([1]) of one coherence source.
using TCoherenceArray = std::array<TComplexArray, 2>;
using TCoherenceList = std::vector<TCoherenceArray>;

struct TBandFactor {
    double R = 0.0;          // -lg(1 - rho); 10 for an empty band or full correlation
    std::int32_t Count = 0;  // grid points in the band
};
inline constexpr std::size_t kBandCount = 3;
// Band b runs from kBandEdges[b] to kBandEdges[b + 1] Hz.
inline constexpr std::array<double, kBandCount + 1> kBandEdges = {1000.0, 100000.0, 600000.0, 1000000.0};
using TBandFactors = std::array<TBandFactor, kBandCount>;
