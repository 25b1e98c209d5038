#pragma once
// The VK7 samples from a 200 MHz or a 100 MHz clock (clock codes 1 and 3) through a divider that
// never takes the value 3; 16 bits run from 6.25 MHz.
#include <cstdint>

namespace Marlix {

// The divider from 1 to 4294967295, other than 3, nearest to clock / frequency.
std::uint32_t quantizeDividerVK7(double clock, double frequency);

// The nearer of the two divided clocks; on a tie the 100 MHz one.
double quantizeSampleClockVK7(double frequency, std::uint32_t& clockCode);

// Memory a record takes: its samples once per channel plus the extra samples, at least 1024, in whole
// granules of 8.
std::uint32_t paddedSampleCountVK7(std::uint32_t samples, bool singleChannel, std::uint32_t extraSamples);

}  // namespace Marlix
