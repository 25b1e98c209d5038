#pragma once
// How the VK2 and VK2D name themselves, by product id and the EEPROM's vendor id, and the FPGA
// version their objects report.
#include <cstdint>
#include <string>

#include "usb/abstractfx.h"

namespace Marlix {

inline constexpr std::uint32_t kProductIdVK2 = 15;
inline constexpr std::uint32_t kProductIdVK2D = 20;

// Product id 15 or 20; any vendor id but 1 takes the Corvane names.
std::string nameVK2(std::uint32_t productId, std::uint32_t vendorId, bool shortName);
// Empty for vendor id 1 and for a frequency other than 50, 25, 10 or 5 MHz exactly.
std::string nameSuffixVK2(std::uint32_t vendorId, double maxSampleFrequency);
// Register 10 as 16 bits; 0 when the read fails.
std::uint32_t readFpgaVersionVK2(AbstractFX& controller);

}  // namespace Marlix
