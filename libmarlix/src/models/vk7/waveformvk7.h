#pragma once
// One period of each VK7 waveform as DAC codes (0x8000 zero, 0xFFFF the positive end, 1 the
// negative end), before the phase rotation and before the low bits the 14-bit DAC lacks are cleared.
#include "hardware/generatorsettings.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Marlix {

constexpr double kGeneratorEdgeTimeMinVK7 = 8e-9;  // seconds

// 0x8000 + lround(32767 v) in 16-bit arithmetic, for v in [-1, 1].
std::uint16_t waveformCodeVK7(double v);

// Edge overshoot of the square: the fractions of full scale that its first high and first low sample
// reach beyond the flat levels. Both 0 means a plain square.
struct EmphasisPairVK7 {
    double high = 0.0;
    double low = 0.0;
    bool operator==(const EmphasisPairVK7&) const = default;
};

// The square's pair at a frequency (of the current frequency mode) and amplitude; (0, 0) for every
// other type. The amplitude correction of the square relies on this pair.
EmphasisPairVK7 squareEmphasisVK7(std::uint32_t signalType, double frequency, double amplitude);

// Samples of a pulse at the high level: llround(n × width × signal frequency).
std::uint64_t pulseHighLengthVK7(std::uint64_t n, double width, double frequency);

// n samples of one period of the settings' signal type. Reads the symmetry (sine, triangle, square),
// the signal frequency, width and edge times (pulse) and the data (arbitrary, resampled to n).
// Throws std::runtime_error for an unknown type.
std::vector<std::uint16_t> synthesizeWaveformVK7(const GeneratorSettings& settings, std::uint64_t n,
                                                 EmphasisPairVK7 emphasis);

// Rotates left by (llround(n × phase) cut to 32 bits) mod n samples, so that sample 0 is the phase's
// point of the period.
void rotateToPhaseVK7(std::span<std::uint16_t> samples, double phase);

void clearLowBitsVK7(std::span<std::uint16_t> samples);

}  // namespace Marlix
