#pragma once
#include "hardware/hardwareoscilloscopeverify.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace Marlix {

// The highest rate the quantiser makes at or below the ceiling, its requests searched between
// lowest and highest: the quantisers' rates grow with the request.
template <class Quantise>
double highestRateWithin(double lowest, double highest, double ceiling, const Quantise& quantise) {
    if (quantise(lowest) > ceiling) {
        return quantise(lowest);
    }
    for (;;) {
        const double middle = lowest + (highest - lowest) / 2;
        if (middle <= lowest || middle >= highest) {
            return quantise(lowest);
        }
        (quantise(middle) <= ceiling ? lowest : highest) = middle;
    }
}

// A sample frequency through a quantiser of rates: the verification base's answer for the request,
// at most cap, run through the quantiser. The base answers 0 for a measure mode or resolution the
// instrument does not offer, and no clock setting must come of that: it stays 0. A quantiser takes
// the rate nearest to its request, which may lie above the highest the base offers in that state,
// the maximum the instrument reports; then the highest rate within it is taken instead.
template <class Quantise>
double quantizeOffered(const AbstractHardwareOscilloscopeVerify& verify, double frequency,
                       std::uint32_t measureMode, std::uint8_t resolution, const std::vector<bool>& channels,
                       const Quantise& quantise, double cap = std::numeric_limits<double>::infinity()) {
    const auto offer = [&](double request) {
        return std::min(verify.AbstractHardwareOscilloscopeVerify::verifySampleFrequency(request, measureMode,
                                                                                          resolution, channels),
                        cap);
    };
    const double offered = offer(frequency);
    if (!(offered > 0.0)) {
        return 0.0;
    }
    const double nearest = quantise(offered);
    const double highest = offer(std::numeric_limits<double>::max());
    return nearest <= highest ? nearest : highestRateWithin(offer(0.0), offered, highest, quantise);
}

// For the quantisers that replace the frequency in place and return the register value for it.
inline auto inPlace(std::uint8_t resolution, std::uint32_t (*quantise)(double& frequency, std::uint8_t resolution)) {
    return [=](double frequency) {
        quantise(frequency, resolution);
        return frequency;
    };
}

}  // namespace Marlix
