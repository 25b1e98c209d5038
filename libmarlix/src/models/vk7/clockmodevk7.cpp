/*
 * Turns oscilloscope settings into the clock mode, the effective resolution and the FPGA writes
 * that go with them, and supplies the calibration that depends on the mode. The functions keep no
 * state: the caller passes in the current mode and hands the chosen one on to the register, gain
 * and temperature functions.
 */
#include "models/vk7/clockmodevk7.h"

#include <climits>
#include <cmath>
#include <stdexcept>

#include "models/vk7/sampleclockvk7.h"

namespace Marlix {
namespace {

constexpr std::array<std::uint8_t, kResolutionsVK7> kResolutionBits{8, 12, 14, 16};

// A channel beyond the list or without settings counts as disabled.
bool channelEnabled(const OscilloscopeSettings& settings, std::size_t channel) {
    return channel < settings.channelSettings.size() && settings.channelSettings[channel] != nullptr &&
           settings.channelSettings[channel]->enabled;
}

}  // namespace

std::uint8_t enabledChannelMaskVK7(const OscilloscopeSettings& settings) {
    return static_cast<std::uint8_t>((channelEnabled(settings, 0) ? 1 : 0) | (channelEnabled(settings, 1) ? 2 : 0));
}

std::uint32_t clockModeVK7(const OscilloscopeSettings& settings, std::uint32_t currentClockMode) {
    const bool channel1 = channelEnabled(settings, 1);
    if (settings.connectionTest)
        return currentClockMode == 0 && channel1 ? 1 : currentClockMode;
    // Resolution decides before frequency: 14 and 16 bits get mode 3 at whatever rate is asked
    // for.
    if (settings.resolution > 12)
        return 3;
    const double frequency = settings.sampleFrequency;
    // Exactly 200 MHz already falls through to mode 1, as does 250 MHz with channel 1 enabled.
    if (!channel1 && frequency > 200e6)
        return 0;
    if (frequency > 100e6)
        return 1;
    std::uint32_t clockCode = 3;
    quantizeSampleClockVK7(frequency, clockCode);
    return clockCode;
}

// Must agree with effectiveResolutionBitsVK7: in a connection test index 0 becomes 1 here and 12
// bits there.
std::uint32_t effectiveResolutionIndexVK7(const OscilloscopeSettings& settings) {
    return settings.connectionTest && settings.resolutionIndex == 0 ? 1 : settings.resolutionIndex;
}

std::uint8_t effectiveResolutionBitsVK7(const OscilloscopeSettings& settings) {
    return settings.connectionTest && settings.resolutionIndex == 0 ? kResolutionBits[1] : settings.resolution;
}

std::array<FpgaWriteVK7, 2> clockModeRegistersVK7(std::uint32_t clockMode, std::uint8_t resolutionBits) {
    // Mode 3 writes 5 to register 4 for 16 bits and 1 for other resolutions; the other modes write
    // 0.
    const std::uint32_t mode3 = resolutionBits == 16 ? 5 : 1;
    return {FpgaWriteVK7{4, 8, clockMode == 3 ? mode3 : 0}, FpgaWriteVK7{1, 8, 2}};
}

void applyGainWordVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t clockMode, std::size_t channel,
                      std::uint32_t voltsRange, std::array<std::uint32_t, 2>& words) {
    const auto& channelCalibration = calibration.channels.at(channel);
    switch (clockMode) {
        case 0:
            // Replaces both words whichever channel was named, while the other modes leave the
            // other channel's word alone. A range outside the table throws from at().
            words = calibration.gainWordsMode0.at(voltsRange);
            return;
        case 1:
            words.at(channel) = channelCalibration.gainWordsMode1.at(voltsRange);
            return;
        case 3:
            words.at(channel) = channelCalibration.gainWordsMode3.at(voltsRange);
            return;
        default:
            throw std::runtime_error("Should not happen!");
    }
}

std::array<double, 2> temperatureFactorsVK7(const OscilloscopeCalibrationVK7& calibration, std::uint32_t clockMode,
                                            double temperature) {
    std::array<double, 2> factors{1.0, 1.0};
    // INT16_MIN marks a missing calibration temperature.
    if (calibration.calibrationTemperature == INT16_MIN || std::isnan(temperature))
        return factors;
    // The stored temperature counts 1/256 °C: 6400 is 25 °C. At 35 °C the drift is 10, and a
    // coefficient of 0.001 gives a factor of 0.99.
    const double drift = temperature - calibration.calibrationTemperature / 256.0;
    for (std::size_t ch = 0; ch < factors.size(); ++ch)
        factors[ch] = 1.0 - calibration.channels[ch].temperatureCoefficients.at(clockMode) * drift;
    return factors;
}

}  // namespace Marlix
