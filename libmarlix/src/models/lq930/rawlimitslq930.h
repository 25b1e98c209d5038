#pragma once
// The LQ930's input ranges, their two range sets and the conversion limits of a range from the
// calibration words of its set and clock.
#include <array>
#include <cstdint>

#include "models/lq930/calibrationlq930.h"

namespace Marlix {

inline constexpr std::array<double, 9> kRangesLQ930{2, 4, 8, 20, 40, 80, 200, 400, 450};

// 0 for the ranges up to 80 V, 1 above.
std::uint8_t rangeSetLQ930(std::uint32_t rangeIndex);

struct RawLimitsLQ930 {
    std::int64_t min = -kNominalDataMaxLQ930;
    std::int64_t max = kNominalDataMaxLQ930;
    // Rounded toward zero.
    std::int64_t zero() const { return (min + max) / 2; }
};

// Throws std::out_of_range for a range index past the list or a clock select above 1.
RawLimitsLQ930 rawLimitsLQ930(const CalibrationLQ930& calibration, std::uint8_t clockSelect,
                              std::uint32_t rangeIndex);

}  // namespace Marlix
