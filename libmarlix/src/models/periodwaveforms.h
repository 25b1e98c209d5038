#pragma once
// One period of the generators' periodic waveforms as 16-bit sample codes (raw type 7: 1 the
// negative end, 0x8000 zero, 0xFFFF the positive end). Each model picks where in the period its
// first sample lies.
#include <cstdint>
#include <span>

#include "hardware/generatorsettings.h"

namespace Marlix {

inline constexpr std::uint16_t kPeriodZeroCode = 0x8000;
// Codes per unit of the waveform's value.
inline constexpr double kPeriodCodeScale = 32767.0;

// kPeriodZeroCode + steps in 16-bit arithmetic.
inline std::uint16_t periodCodeOfSteps(long steps) {
    return static_cast<std::uint16_t>(kPeriodZeroCode + static_cast<std::uint16_t>(steps));
}

// periodCodeOfSteps(lround(32767 v)), for v in [-1, 1].
std::uint16_t periodWaveformCode(double v);

// A cosine that falls over the fraction 1 - symmetry of the period and rises over the rest,
// sample i taken at frac(i / n + phi) of the period.
void fillTwoPartCosine(std::span<std::uint16_t> out, double symmetry, double phi);
// Rises over the fraction symmetry of the period from the lowest code to the highest, falls over
// the rest; sample i taken at frac(i / n + phi).
void fillTriangle(std::span<std::uint16_t> out, double symmetry, double phi);
// llround(n × symmetry) samples at the highest code, the rest at the lowest.
void fillPlainSquare(std::span<std::uint16_t> out, double symmetry);
// From the process's noise sequence.
void fillNoise(std::span<std::uint16_t> out);
// The settings' data resampled to the period's length.
void fillArbitrary(std::span<std::uint16_t> out, const GeneratorSettings& settings);

}  // namespace Marlix
