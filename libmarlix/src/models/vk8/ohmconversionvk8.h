#pragma once
// A VK8 resistance channel's codes as ohms: the input's volts through the channel's network,
// with safe ground on or off.
#include <cstdint>

#include "models/vk8/ohmnetworkvk8.h"

namespace Marlix {

struct OhmConversionVK8 {
    OhmNetworkVK8 network;  // of the range's sub-range, at the channel's offset code
    double ohmRange = 0;    // the largest value reported
    double voltsRange = 0;  // of the volts range the resistance range measures on
    double rawZero = 0;
    double rawMax = 0;
    bool safeGround = false;
};

// Ohms from a code: 0 where the network gives a negative value or none, never above the range.
float ohmsFromCodeVK8(double code, const OhmConversionVK8& conversion);

// Turns count unsigned codes of codeSize bytes (1 or 2) at the start of the buffer into 32-bit
// floats in place; the buffer must have room for the floats.
void convertOhmSamplesVK8(void* samples, std::uint64_t count, std::uint32_t codeSize,
                          const OhmConversionVK8& conversion);

}  // namespace Marlix
