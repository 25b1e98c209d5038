#pragma once
// The resistance option's analogue side: the source converter that drives the unknown resistor
// (level 3) and the divider a resistance threshold becomes a voltage through.
#include <array>
#include <cstdint>

#include "models/vk7/frontendvk7.h"
#include "models/vk7/ohmconversionvk7.h"

namespace Marlix {

using OhmCalibrationBytesVK7 = std::array<std::uint8_t, 32>;

struct OhmSourceSettingVK7 {
    std::uint16_t code = 0;
    double volts = 0.0;  // what the code gives
};

// The level-3 source converter's code for a voltage, within its calibrated codes. A record whose
// code span is empty gives its lowest code and 0 V.
OhmSourceSettingVK7 ohmSourceSettingVK7(const OhmCalibrationBytesVK7& calibration, double volts);

// The level-3 source voltage that puts the range's full-scale resistor at the top of the volts range.
double ohmSourceVoltsWantedVK7(const OhmCalibrationBytesVK7& calibration, double rangeOhms,
                               const OhmRangeMappingVK7& mapping);

// The divider of a resistance channel at option level 2 or 3.
struct OhmDividerVK7 {
    double rangeOhms = 0.0;
    double rangeVolts = 0.0;
    double sourceVolts = 0.0;
    double seriesOhms = 0.0;
    double parallelOhms = 0.0;
};

// sourceVolts3: the level-3 source voltage set by this start.
OhmDividerVK7 ohmDividerVK7(std::uint16_t ohmOptionLevel, const OhmCalibrationBytesVK7& calibration,
                            double rangeOhms, const OhmRangeMappingVK7& mapping, double sourceVolts3);

// A threshold in 1/65535 of the resistance range to 1/65535 of the volts range; not yet clamped.
std::int64_t ohmThresholdVK7(const OhmDividerVK7& divider, std::int64_t threshold);

}  // namespace Marlix
