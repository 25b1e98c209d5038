#pragma once
// The VK7 generator plays its waveform memory from a clock between 120 and 240 MHz, set in steps of
// 240 MHz / 2^30 and divided by a whole number.
#include "hardware/hardwaregeneratorverify.h"

#include <cstdint>

namespace Marlix {

// The settable clock that, divided by a whole number, comes nearest to the rate; the divider goes out
// through its argument, 0 when no divider reaches the rate.
double quantizeGeneratorClockVK7(double rate, std::uint64_t& divider);

// The frequency the generator would produce. In frequency mode 0 (signal frequency) it also picks
// the samples per period and writes them to dataLength; the arbitrary waveform's length goes through
// the verification's verifyDataLength. Mode 1 sets the sample rate of the waveform data; any other
// mode gives 0. When the result is not 0 the optional outputs receive the clock and the divider less
// one. The result carries 8 significant digits.
double quantizeGeneratorFrequencyVK7(const AbstractHardwareGeneratorVerify& verify, double frequency,
                                     std::uint32_t frequencyMode, std::uint32_t signalType,
                                     std::uint64_t& dataLength, double* clock = nullptr,
                                     std::uint32_t* dividerLessOne = nullptr);

// Samples per period of a pulse, chosen so that a pulse of a whole number of samples gives its share of
// the period as closely as possible; 1 for a frequency or width of 0.
std::uint64_t pulseDataLengthVK7(double frequency, double width);

}  // namespace Marlix
