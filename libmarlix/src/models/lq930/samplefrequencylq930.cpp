/*
 * Finds the base clock and whole divider nearest to a wanted frequency, and turns such a pair back
 * into a frequency.
 */
#include "models/lq930/samplefrequencylq930.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr double kClock0 = 250e3;
constexpr double kClock1 = 200e3;
constexpr double kDividerMax = 4294967294.0;

std::uint32_t dividerFor(double clock, double frequency) {
    // A ratio of 1 or less, or NaN, gives divider 1. Frequency 0 gives an infinite ratio, which
    // the upper bound turns into a divider that fits 32 bits.
    const double ratio = clock / frequency;
    return static_cast<std::uint32_t>(std::llround(ratio > 1.0 ? std::min(ratio, kDividerMax) : 1.0));
}

}  // namespace

std::uint32_t quantizeSampleFrequencyLQ930(double frequency, std::uint8_t& clockSelect) {
    const std::uint32_t divider0 = dividerFor(kClock0, frequency);
    const std::uint32_t divider1 = dividerFor(kClock1, frequency);
    // 100 kHz takes clock 1 with divider 2, because clock 0 gets no nearer than 250 / 3 = 83.3
    // kHz.
    if (std::fabs(kClock1 / divider1 - frequency) < std::fabs(kClock0 / divider0 - frequency)) {
        clockSelect = 1;
        return divider1;
    }
    clockSelect = 0;
    return divider0;
}

double sampleFrequencyLQ930(std::uint32_t divider, std::uint8_t clockSelect) {
    return (clockSelect == 1 ? kClock1 : kClock0) / divider;
}

}  // namespace Marlix
