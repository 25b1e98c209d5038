#pragma once
// What the VK7 oscilloscope offers, from its calibration and its USB connection.
#include <cstdint>
#include <vector>

#include "hardware/oscilloscopeinfo.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"
#include "models/vk7/verificationdatavk7.h"

namespace Marlix {

// Volts, range index 0 to 8, on both channels.
const std::vector<double>& inputRangesVK7();
// Ohms; empty without a resistance option.
std::vector<double> ohmRangesVK7(std::uint16_t ohmOptionLevel);

struct UsbLimitsVK7 {
    std::uint32_t driverInfoValue = 0;  // bytes of the driver's stream buffer
    double nominalTransferRate = 0.0;   // bytes per second
};

// Fills the info's two channel records and everything else the VK7 decides; the range lists must
// outlive the info. The stream buffer size stays as the USB layer set it.
void fillOscilloscopeInfoVK7(OscilloscopeInfo& info, const OscilloscopeCalibrationVK7& calibration,
                             const UsbLimitsVK7& usb, const std::vector<double>* ohmRanges, bool hasConnectionTest);

// The calibrated sample-rate limits and the samples a start adds to every record, more for a
// combined member.
void fillVerificationDataVK7(VerificationDataVK7& data, const OscilloscopeCalibrationVK7& calibration, bool combiMode);
void setCombiModeVerificationVK7(VerificationDataVK7& data, bool combiMode);

}  // namespace Marlix
