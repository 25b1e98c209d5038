#pragma once
// A VK8 channel's resistance network from its 68-byte calibration record: the offset volts that
// bias a resistance range, and the trigger level in volts that a resistance fraction stands for.
#include <array>
#include <cstdint>

#include "models/vk8/calibrationvk8.h"

namespace Marlix {

// The single-precision value at a byte of the record.
float ohmRecordFloatVK8(const std::array<std::uint8_t, kOhmRecordSizeVK8>& record, std::size_t at);

struct OhmNetworkVK8 {
    double b = 0, d = 0, c = 0, i = 0, k = 0;
    double n = 0;  // the offset source's volts at the channel's offset code
    double j = 0;

    // The record's values for the sub-range, with the offset source set to offsetCode.
    static OhmNetworkVK8 of(const std::array<std::uint8_t, kOhmRecordSizeVK8>& record, std::uint32_t subRange,
                            std::uint16_t offsetCode);
};

// The offset volts a resistance range of `ohms` asks for on a volt range of `voltsRange` volts.
double ohmOffsetVoltsVK8(const OhmNetworkVK8& network, double ohms, double voltsRange, bool safeGround);

// A trigger level given as a fraction of the resistance range, as the fraction of the volt range
// that the input sees for it.
double ohmLevelFractionVK8(const OhmNetworkVK8& network, double fraction, double ohms, double voltsRange,
                           bool safeGround);

}  // namespace Marlix
