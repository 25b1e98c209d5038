#pragma once
#include <cstdint>

namespace Marlix {

// A model's sample frequency is the verification base's answer run through the model's quantiser.
// The base answers 0 for a measure mode or resolution the instrument does not offer, and no clock
// setting must come of that: it stays 0.
template <class Quantise>
double quantizeOffered(double offered, const Quantise& quantise) {
    return offered > 0.0 ? quantise(offered) : 0.0;
}

// For the quantisers that replace the frequency in place and return the register value for it.
inline double quantizeOffered(double offered, std::uint8_t resolution,
                              std::uint32_t (*quantise)(double& frequency, std::uint8_t resolution)) {
    return quantizeOffered(offered, [&](double frequency) {
        quantise(frequency, resolution);
        return frequency;
    });
}

}  // namespace Marlix
