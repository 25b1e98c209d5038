#pragma once
#include <cstdint>

namespace Marlix {

// The LQ930 divides one of two base clocks, 250 kHz (clock select 0) or 200 kHz (clock select 1),
// by a whole number; the one that comes nearer to the frequency wins, 250 kHz on a tie. Returns the
// divider.
std::uint32_t quantizeSampleFrequencyLQ930(double frequency, std::uint8_t& clockSelect);

// The frequency that a divider of the selected base clock gives.
double sampleFrequencyLQ930(std::uint32_t divider, std::uint8_t clockSelect);

}  // namespace Marlix
