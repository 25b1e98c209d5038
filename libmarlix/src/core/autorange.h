#pragma once
// Whether a fetched record asks for the next larger or the next smaller input range. The thresholds
// are fractions of the span from the range minimum to its maximum, converted once into the raw type;
// integer codes are judged by the record's smallest and largest, floats sample by sample until the
// first that needs a larger range.
#include <cstdint>

namespace Marlix {

struct AutoRangeInput {
    std::uint32_t rawType = 0;
    std::uint64_t rawMin = 0;  // hardware code patterns, for the integer types
    std::uint64_t rawMax = 0;
    double rangeMin = 0.0;  // volts of the started range, for the float types
    double rangeValue = 0.0;
    bool bipolar = true;
    std::uint32_t coupling = 0;  // in effect when the fetch began, with
    std::uint32_t index = 0;     // the range index
    std::uint32_t last = 0;      // largest range index
    std::uint32_t required = 0;  // smallest index the absolute trigger levels allow
    double lowerRatio = 0.0;     // next lower range / current range; read only when index > required
};

// +1, -1 or 0. Types the oscilloscope cannot scale answer 0.
int autoRangeStep(const AutoRangeInput& input, const void* samples, std::uint64_t count);

// The step of a record scanned in consecutive pieces, from the step of the pieces before and that of
// the next: one sample needing a larger range is enough, a smaller one needs every piece to agree.
constexpr int joinAutoRangeSteps(int before, int next) {
    return before == 1 || next == 1 ? 1 : (before == -1 && next == -1 ? -1 : 0);
}

}  // namespace Marlix
