#include "models/vk1/datalengthvk1.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Marlix {

namespace {

constexpr double kLengthMax = 262144.0;
constexpr double kSamplesPerUnit = 16384.0;

}  // namespace

std::uint32_t quantizeDataLengthVK1(std::uint32_t signalType, double symmetry, std::uint32_t length) {
    const double narrower = symmetry > 0.5 ? 1.0 - symmetry : symmetry;
    const double stretch = narrower > 0.0 ? 0.5 / narrower : 1000000.0;
    if (signalType > 5) {
        throw std::runtime_error("Unsupported signal type");
    }
    double samples = 0.0;
    switch (signalType) {
        case 2:  // square
            samples = 1024.0;
            break;
        case 3:  // DC
            samples = 2.0;
            break;
        case 4:  // noise
            samples = kLengthMax;
            break;
        default: {
            double wanted = length;  // arbitrary
            if (signalType == 0) {
                wanted = std::trunc(stretch * std::numbers::pi * kSamplesPerUnit);
            } else if (signalType == 1) {
                wanted = std::trunc(2.0 * stretch * kSamplesPerUnit);
            }
            samples = wanted <= 1.0 ? 2.0 : std::min(wanted, kLengthMax);
        }
    }
    return 1u << std::lround(std::ceil(std::log2(samples)));
}

}  // namespace Marlix
