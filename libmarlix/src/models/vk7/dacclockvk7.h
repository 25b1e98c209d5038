#pragma once
// The VK7 generator's DAC clock is one output of the clock chip that the oscilloscope shares.
#include <array>
#include <cstdint>

namespace Marlix {

constexpr std::uint16_t kClockChipAddressVK7 = 0x70;

// The block written from the chip's register 0x98 on that sets the output to the frequency.
std::array<std::uint8_t, 23> dacClockBlockVK7(double hertz);

}  // namespace Marlix
