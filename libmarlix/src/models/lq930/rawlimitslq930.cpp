/*
 * Scales the calibration words of a range set and clock down to the limits of a single range,
 * keeping their midpoint fixed.
 */
#include "models/lq930/rawlimitslq930.h"

#include <cmath>
#include <stdexcept>

namespace Marlix {
namespace {

constexpr std::uint32_t kFirstHighRange = 6;
constexpr std::array<double, 2> kSetFullScale{80.0, 450.0};

}  // namespace

std::uint8_t rangeSetLQ930(std::uint32_t rangeIndex) {
    return rangeIndex < kFirstHighRange ? 0 : 1;
}

RawLimitsLQ930 rawLimitsLQ930(const CalibrationLQ930& calibration, std::uint8_t clockSelect,
                              std::uint32_t rangeIndex) {
    if (rangeIndex >= kRangesLQ930.size() || clockSelect > 1)
        throw std::out_of_range("rawLimitsLQ930");
    const std::uint8_t set = rangeSetLQ930(rangeIndex);
    // The words run set first, then clock: 450 V on clock 1 uses word 1 + 2 = 3.
    const std::size_t word = set + 2u * clockSelect;
    const std::int64_t mn = calibration.dataMin[word];
    const std::int64_t mx = calibration.dataMax[word];
    const std::int64_t mid = (mn + mx) / 2;
    // With words -30000 and 30400, the 20 V range has mid 200 and scale 20 / 80 = 0.25, which
    // gives -7350 and 7750.
    const double scale = kRangesLQ930[rangeIndex] / kSetFullScale[set];
    return {mid - std::llround(static_cast<double>(mid - mn) * scale),
            mid + std::llround(static_cast<double>(mx - mid) * scale)};
}

}  // namespace Marlix
