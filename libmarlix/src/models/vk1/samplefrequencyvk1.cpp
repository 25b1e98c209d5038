/*
 * Finds the clock setting whose rate comes closest to a requested sample frequency. The request is
 * first scaled to the rate the converter clock must deliver; then the full clock, an exact divider
 * and finally divider with counter are tried in that order. The rate found is scaled back into the
 * caller's variable.
 */
#include "models/vk1/samplefrequencyvk1.h"

#include "models/wrappedcount.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace Marlix {

namespace {

constexpr double kBaseClock = 50e6;
constexpr std::array<double, 16> kDividers{1,    2,     4,     5,      10,     20,      40,      80,
                                           160,  640,   2560,  10240,  40960,  163840,  2621440, 41943040};

double resolutionScale(std::uint8_t resolution) {
    switch (resolution) {
        case 8:
            return 0.5;
        case 14:
            return 16.0;
        case 16:
            return 256.0;
        default:
            return 1.0;
    }
}

}  // namespace

std::uint32_t quantizeSampleFrequencyVK1(double& frequency, std::uint8_t resolution) {
    const double scale = resolutionScale(resolution);
    const double wanted = frequency * scale;
    // Requests at or above the limit are cut to it: 100 MHz at 8 bits, 50 MHz at the default
    // scale, 3.125 MHz at 14 bits.
    if (wanted >= kBaseClock) {
        frequency = kBaseClock / scale;
        return 0;
    }
    for (std::size_t i = 0; i < kDividers.size(); ++i) {
        if (kBaseClock / kDividers[i] == wanted) {
            frequency = wanted / scale;
            return 0x20 + 2 * static_cast<std::uint32_t>(i);
        }
    }
    // Only dividers that leave the clock above the wanted rate can be counted down to it; the
    // first one always takes part.
    std::size_t last = 1;
    for (std::size_t k = 1; k < kDividers.size(); ++k) {
        if (kBaseClock / kDividers[k] > wanted) {
            last = k;
        }
    }
    std::size_t best = 1;
    std::uint32_t bestCount = 1;
    double bestRate = kBaseClock / kDividers[1];
    double bestError = kBaseClock;
    for (std::size_t k = 1; k <= last; ++k) {
        const double clock = kBaseClock / kDividers[k];
        std::uint32_t count = roundedLow16(clock / wanted);
        // A count of 0 would divide by zero below and make the count less one wrap round.
        if (count == 0) {
            count = 1;
        }
        const double rate = clock / count;
        const double error = std::fabs(rate - wanted);
        // Strictly less, so on a tie the smaller divider wins. For 3 MHz at scale 1, dividers 2
        // and 4 both reach 3.125 MHz with counts 8 and 4; divider 2 is kept, the counter is 7 and
        // the code 0x70042.
        if (error < bestError) {
            best = k;
            bestCount = count;
            bestRate = rate;
            bestError = error;
        }
    }
    // Behind the divider of 5 the counter takes the count itself, behind every other the count less one.
    const std::uint32_t counter = kDividers[best] == 5 ? bestCount : bestCount - 1;
    frequency = bestRate / scale;
    return 0x40 + 2 * static_cast<std::uint32_t>(best) + (counter << 16);
}

}  // namespace Marlix
