#pragma once
#include <cstdint>

namespace Marlix {

// Samples per period of the VK1 generator's waveform: a power of two from 2 to 262144, enough to
// resolve the narrower half of an asymmetric sine or triangle. Types above the arbitrary waveform (5)
// throw std::runtime_error "Unsupported signal type".
std::uint32_t quantizeDataLengthVK1(std::uint32_t signalType, double symmetry, std::uint32_t length);

}  // namespace Marlix
