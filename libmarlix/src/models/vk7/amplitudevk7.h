#pragma once
#include <cstdint>

namespace Marlix {

// The VK7 generator sets its amplitude in steps of 10 µV, 100 µV and 1 mV on ranges 0, 1 and 2.
double quantizeAmplitudeVK7(double amplitude, std::uint32_t rangeIndex);

}  // namespace Marlix
