#pragma once
#include <cstdint>

#include "usb/abstractfx.h"

namespace Marlix {

// The high word of the VK7 FPGA's version, from register 8; 0 when it cannot be read.
inline std::uint32_t readFpgaVersionHigh(AbstractFX& controller) {
    std::uint8_t version = 0;
    return controller.readFpga8(8, &version) ? version : 0;
}

// The low word, from register 21; 0 when it cannot be read.
inline std::uint32_t readFpgaVersionLow(AbstractFX& controller) {
    std::uint8_t version = 0;
    return controller.readFpga8(21, &version) ? version : 0;
}

}  // namespace Marlix
