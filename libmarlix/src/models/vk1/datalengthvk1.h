#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

namespace Marlix {

// Samples per period of the VK1 generator's waveform: a power of two from 2 to 262144, enough to
// resolve the narrower half of an asymmetric sine or triangle. Types above the arbitrary waveform (5)
// throw std::runtime_error "Unsupported signal type".
std::uint32_t quantizeDataLengthVK1(std::uint32_t signalType, double symmetry, std::uint32_t length);

// A 64-bit data length as the 32-bit length the VK1's quantisers take: saturated.
inline std::uint32_t dataLengthArgumentVK1(std::uint64_t length) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace Marlix
