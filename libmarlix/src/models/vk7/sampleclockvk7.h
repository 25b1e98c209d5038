#pragma once
// The VK7 samples from a 200 MHz or a 100 MHz clock (clock codes 1 and 3) through a divider that
// never takes the value 3; 16 bits run from 6.25 MHz.
#include <cstdint>

namespace Marlix {

// The start divides 200 MHz by one 32-bit divider in every clock mode: the 100 MHz clock's divider
// is half of it, the 16-bit clock's a 32nd. Larger dividers would give rates the start cannot make.
inline constexpr std::uint32_t kDividerMaxVK7 = 0xFFFFFFFF;
inline constexpr std::uint32_t k100MHzDividerMaxVK7 = kDividerMaxVK7 / 2;
inline constexpr std::uint32_t k16BitDividerMaxVK7 = kDividerMaxVK7 / 32;

// The divider from 1 to the maximum, other than 3, nearest to clock / frequency.
std::uint32_t quantizeDividerVK7(double clock, double frequency, std::uint32_t dividerMax = kDividerMaxVK7);

// The nearer of the two divided clocks; on a tie the 100 MHz one.
double quantizeSampleClockVK7(double frequency, std::uint32_t& clockCode);

// Memory a record takes: its samples once per channel plus the extra samples, at least 1024, in whole
// granules of 8.
std::uint32_t paddedSampleCountVK7(std::uint32_t samples, bool singleChannel, std::uint32_t extraSamples);

}  // namespace Marlix
