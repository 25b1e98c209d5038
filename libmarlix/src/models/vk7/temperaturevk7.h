#pragma once
#include <cmath>
#include <cstdint>

#include "usb/abstractfx.h"

namespace Marlix {

// The board temperature in degrees Celsius from FPGA register 76 (signed, 1/256 °C); NaN when it
// cannot be read.
inline double readTemperatureVK7(AbstractFX& controller) {
    std::uint16_t raw = 0;
    if (!controller.readFpga16(76, &raw))
        return std::nan("");
    return static_cast<std::int16_t>(raw) / 256.0;
}

}  // namespace Marlix
