#pragma once
// The VK8's converters run in one of five clock modes; the band of a sample frequency says which
// mode serves it and how many channels can share the converters there.
#include "models/vk8/verificationdatavk8.h"

#include <cstdint>

namespace Marlix {

// Bands 0 to 2 at 8 bits and 3 to 5 at 12 bits, from the fastest down; 14 and 16 bits always take
// band 5 (clock mode 3); any other resolution band 6 (clock mode 4). With fixed limits the band
// edges are the nominal 200 and 500 MHz (8 bits) and 100 and 200 MHz (12 bits) instead of the
// calibrated ones of the data block.
void clockBandVK8(const VerificationDataVK8& data, std::uint32_t& band, std::uint32_t& clockMode,
                  std::uint8_t resolution, double frequency, bool fixedLimits);

// The highest sample frequency at a resolution for that many active channels; 0 for a resolution
// the instrument does not have.
double sampleFrequencyMaxVK8(const VerificationDataVK8& data, std::uint8_t resolution, std::uint8_t activeChannels);

}  // namespace Marlix
