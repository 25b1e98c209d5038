#pragma once
// Which of the VK7's clock modes a measurement runs in: 0 (250 MHz, one channel at the highest
// rates), 1 (200 MHz, 8 and 12 bits) and 3 (200 MHz chip clock, the converter at 100 MHz: 14 and
// 16 bits, and 12 bits where 100 MHz divides better). Mode 2 is never chosen.
#include <array>
#include <cstdint>

#include "hardware/oscilloscopesettings.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"

namespace Marlix {

// Bit 0 channel 0, bit 1 channel 1.
std::uint8_t enabledChannelMaskVK7(const OscilloscopeSettings& settings);

// A connection test keeps the current mode, leaving mode 0 when channel 1 takes part.
std::uint32_t clockModeVK7(const OscilloscopeSettings& settings, std::uint32_t currentClockMode);

// The resolution the converter runs at: a connection test never runs at 8 bits.
std::uint32_t effectiveResolutionIndexVK7(const OscilloscopeSettings& settings);
std::uint8_t effectiveResolutionBitsVK7(const OscilloscopeSettings& settings);

struct FpgaWriteVK7 {
    std::uint16_t reg = 0;
    std::uint8_t width = 8;  // bits
    std::uint32_t value = 0;

    friend bool operator==(const FpgaWriteVK7&, const FpgaWriteVK7&) = default;
};

// Registers 4 and 1, due whenever the clock or the resolution changed.
std::array<FpgaWriteVK7, 2> clockModeRegistersVK7(std::uint32_t clockMode, std::uint8_t resolutionBits);

// Puts the channel's calibrated fine-gain word(s) for the volts range into words; in clock mode 0
// one channel owns all eight cores, so both words come from the range. std::runtime_error "Should
// not happen!" for a mode without calibration.
void applyGainWordVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t clockMode, std::size_t channel,
                      std::uint32_t voltsRange, std::array<std::uint32_t, 2>& words);

// The channels' gain change since calibration at the board temperature (°C); 1.0 when either
// temperature is unknown.
std::array<double, 2> temperatureFactorsVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t clockMode,
                                            double temperature);

}  // namespace Marlix
