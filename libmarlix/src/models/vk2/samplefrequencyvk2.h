#pragma once
#include <cstdint>

namespace Marlix {

// The VK2 samples every even number of 10 ns clocks, times 16 at 14 bits and 256 at 16 bits, where it
// averages that many conversions into one sample. Replaces the frequency by the one the instrument
// would run at and returns the counter value: the clock count less one.
std::uint32_t quantizeSampleFrequencyVK2(double& frequency, std::uint8_t resolution);

}  // namespace Marlix
