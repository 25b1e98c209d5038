#pragma once
// Who a VK1 is: the name, vendor and suffix its type byte and highest sample frequency give, its
// serial number, board version and calibration date, and its FPGA's version words.
#include <cstdint>

#include "hardware/deviceinfo.h"
#include "usb/abstractfx.h"

namespace Marlix {

constexpr std::uint32_t kMaxSampleFrequencyOffsetVK1 = 663;

// The highest sample frequency the image holds, as stored (a 32-bit float).
float maxSampleFrequencyVK1(const std::uint8_t* image);

// Writes the identity fields; the suffix only for the types that carry one. The image is a whole
// 4096-byte one.
void fillDeviceInfoVK1(const std::uint8_t* image, DeviceInfo& info);

// Register 7 read as 16 bits and register 9 as 8 bits; 0 when the read fails.
std::uint32_t readFpgaVersionHighVK1(AbstractFX& controller);
std::uint32_t readFpgaVersionLowVK1(AbstractFX& controller);

}  // namespace Marlix
