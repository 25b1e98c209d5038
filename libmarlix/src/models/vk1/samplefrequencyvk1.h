#pragma once
// The VK1 samples from a 50 MHz clock through a fixed divider and a 16-bit counter; at 8 bits it
// interleaves two converters, at 14 and 16 bits it averages 16 or 256 samples into one.
#include <cstdint>

namespace Marlix {

// Replaces the frequency by the one the instrument would run at and returns the clock code that
// selects it: 0 for the full clock, 0x20 + 2i for divider i alone, 0x40 + 2i + (counter << 16) for
// divider i with the counter.
std::uint32_t quantizeSampleFrequencyVK1(double& frequency, std::uint8_t resolution);

}  // namespace Marlix
