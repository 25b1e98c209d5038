#pragma once
// Whether a fetched record asks for the next larger or the next smaller input range. The thresholds
// are fractions of the span from the range minimum to its maximum; the record's samples are scanned
// in their raw type against the thresholds converted once, and the scan stops at the first sample
// that needs a larger range.
#include <cstdint>

namespace Marlix {

struct AutoRangeInput {
    std::uint32_t rawType = 0;
    std::uint64_t rawMin = 0;  // hardware code patterns, for the integer types
    std::uint64_t rawMax = 0;
    double rangeMin = 0.0;  // volts of the started range, for the float types
    double rangeValue = 0.0;
    bool bipolar = true;
    std::uint32_t index = 0;     // current range index
    std::uint32_t last = 0;      // largest range index
    std::uint32_t required = 0;  // smallest index the absolute trigger levels allow
    double lowerRatio = 0.0;     // next lower range / current range; read only when index > required
};

// +1, -1 or 0. Types the oscilloscope cannot scale answer 0.
int autoRangeStep(const AutoRangeInput& input, const void* samples, std::uint64_t count);

}  // namespace Marlix
