/*
 * Rounds a requested sample frequency to one that the clock divider can produce.
 */
#include "models/vk2/samplefrequencyvk2.h"

#include <cmath>

namespace Marlix {

namespace {

constexpr double kClock = 100e6;
constexpr double kClockCountMax = 4294967296.0;  // 2^32

}  // namespace

std::uint32_t quantizeSampleFrequencyVK2(double& frequency, std::uint8_t resolution) {
    const double averaged = resolution <= 12 ? 1.0 : std::ldexp(1.0, 2 * resolution - 24);
    // Rounding half the count keeps the count even: 30 MHz at 12 bits gives 1.67, rounded to 2, so
    // count 4, 25 MHz and return value 3.
    const double halfCount = kClock / (2.0 * frequency * averaged);
    double count = kClockCountMax;
    if (halfCount < kClockCountMax / 2) {
        count = std::fmax(2.0 * static_cast<double>(std::llround(halfCount)), 2.0);
    }
    frequency = kClock / (count * averaged);
    return static_cast<std::uint32_t>(count - 1.0);
}

}  // namespace Marlix
