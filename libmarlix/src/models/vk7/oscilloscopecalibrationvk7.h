#pragma once
// The VK7 oscilloscope's factory calibration as its EEPROM tree holds it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/iffchunk.h"

namespace Marlix {

constexpr std::size_t kChannelsVK7 = 2;
constexpr std::size_t kVoltsRangesVK7 = 9;
constexpr std::size_t kClockModesVK7 = 4;
constexpr std::size_t kResolutionsVK7 = 4;  // 8, 12, 14 and 16 bits

struct OscilloscopeChannelCalibrationVK7 {
    // The converter's fine-gain bytes, core 0 in the low byte, per volts range.
    std::array<std::uint32_t, kVoltsRangesVK7> gainWordsMode1{};
    std::array<std::uint8_t, 18> gainWordsQuad{};
    std::array<std::uint16_t, kVoltsRangesVK7> gainWordsMode3{};
    std::array<std::array<std::uint16_t, kVoltsRangesVK7>, kClockModesVK7> offsetCodes{};
    // Relative gain change per degree Celsius, per clock mode.
    std::array<double, kClockModesVK7> temperatureCoefficients{};
    // The resistance calibration of the option level, as stored.
    std::array<std::uint8_t, 32> ohmCalibration{};
};

struct OscilloscopeCalibrationVK7 {
    std::vector<std::uint8_t> identity;  // the "EIDT" record
    std::string nameSuffix;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pcbVersion;  // major, minor
    std::int16_t calibrationTemperature = INT16_MIN;                    // 1/256 °C; INT16_MIN: unknown

    // [0] 8 and 12 bits, [1] 8 and 12 bits on both channels, [2] 14 bits (16 bits: a sixteenth).
    std::array<double, 3> maxSampleFrequencies{500e6, 200e6, 100e6};
    double streamRateLimit = 4e7;  // bytes per second
    std::uint32_t blockRecordLengthMax = 0x3FFFC00;
    std::array<std::uint8_t, kClockModesVK7> coarseGainByClockMode{};
    // The converter's real code limits, per resolution.
    std::array<std::uint16_t, kResolutionsVK7> rawMinCodes{0, 0, 0, 0};
    std::array<std::uint16_t, kResolutionsVK7> rawMaxCodes{255, 4095, 16383, 65535};

    // Both channels' fine-gain words in clock mode 0, per volts range.
    std::array<std::array<std::uint32_t, kChannelsVK7>, kVoltsRangesVK7> gainWordsMode0{};
    std::array<OscilloscopeChannelCalibrationVK7, kChannelsVK7> channels{};

    // 0: no resistance option; else the variant of the resistance calibration, 1 to 3.
    std::uint16_t ohmOptionLevel = 0;
    std::array<std::uint16_t, 5> ohmOptionConfig{};  // level 3 only
};

// Throws AbstractHardware::ENoCalibration when the tree does not hold a usable calibration.
OscilloscopeCalibrationVK7 readOscilloscopeCalibrationVK7(const IffChunk* root);

}  // namespace Marlix
