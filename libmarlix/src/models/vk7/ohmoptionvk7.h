#pragma once
// The resistance option: the level-3 option keeps its configuration in the controller, not in the
// FPGA, and drives the measured resistor from a source converter whose span its calibration holds.
#include <array>
#include <cstdint>

#include "usb/usbiofx2.h"

namespace Marlix {

// Sends the five configuration words; true when the option acknowledged them.
bool configureOhmOptionVK7(AbstractUSBIOFX2& io, const std::array<std::uint16_t, 5>& config);

struct OhmSourceSettingVK7 {
    std::uint16_t code = 0;
    double volts = 0.0;  // what the code gives
};

// The source converter code nearest the volts within the converter's calibrated codes, from a
// channel's level-3 resistance calibration (lowest code at byte 12, highest at 14, full-scale volts
// as a float at 16). A calibration without a span of codes and volts leaves the lowest code, 0 V.
OhmSourceSettingVK7 ohmSourceSettingVK7(const std::array<std::uint8_t, 32>& ohmCalibration, double volts);

}  // namespace Marlix
