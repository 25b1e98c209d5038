#pragma once
// The level-3 resistance option keeps its configuration in the controller, not in the FPGA.
#include <array>
#include <cstdint>

#include "usb/usbiofx2.h"

namespace Marlix {

// Sends the five configuration words; true when the option acknowledged them.
bool configureOhmOptionVK7(AbstractUSBIOFX2& io, const std::array<std::uint16_t, 5>& config);

}  // namespace Marlix
