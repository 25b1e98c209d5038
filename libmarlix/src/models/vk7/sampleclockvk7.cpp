/*
 * Maps a wanted sample frequency to one the instrument can make, by dividing both clocks and
 * taking the nearer result, and sizes the memory of a record.
 */
#include "models/vk7/sampleclockvk7.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr std::uint32_t kClockCode200MHz = 1;
constexpr std::uint32_t kClockCode100MHz = 3;

}  // namespace

std::uint32_t quantizeDividerVK7(double clock, double frequency, std::uint32_t dividerMax) {
    const double ratio = clock / frequency;
    const double divider = ratio >= 1.0 ? std::min(std::round(ratio), static_cast<double>(dividerMax)) : 1.0;
    // The nearer neighbour replaces 3: a ratio of 2.9 gives 2, while 3.0 or 3.2 gives 4.
    if (divider == 3.0) {
        return ratio < 3.0 ? 2 : 4;
    }
    return static_cast<std::uint32_t>(divider);
}

double quantizeSampleClockVK7(double frequency, std::uint32_t& clockCode) {
    const double from200MHz = 200e6 / quantizeDividerVK7(200e6, frequency);
    const double from100MHz = 100e6 / quantizeDividerVK7(100e6, frequency, k100MHzDividerMaxVK7);
    // 50 MHz is a tie, 200 / 4 against 100 / 2, and so takes clock code 3.
    if (std::fabs(from200MHz - frequency) < std::fabs(from100MHz - frequency)) {
        clockCode = kClockCode200MHz;
        return from200MHz;
    }
    clockCode = kClockCode100MHz;
    return from100MHz;
}

std::uint32_t paddedSampleCountVK7(std::uint32_t samples, bool singleChannel, std::uint32_t extraSamples) {
    const std::uint64_t count =
        std::max<std::uint64_t>(std::uint64_t{extraSamples} + (singleChannel ? 1u : 2u) * std::uint64_t{samples}, 1024);
    // Rounds up to a multiple of 8: 1025 becomes 1032.
    return static_cast<std::uint32_t>((count + 7) / 8 * 8);
}

}  // namespace Marlix
