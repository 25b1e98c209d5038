#pragma once
// Resistance measurement of the VK7's resistance option: raw codes to ohms for the three option
// levels, and the verdicts of the connection test.
#include <array>
#include <cstddef>
#include <cstdint>

#include "hardware/hardwareoscilloscope.h"

namespace Marlix {

// A channel's resistance calibration as stored: floats f0..f3 (levels 1 and 2), or f0, f1, f2, the
// source converter's code limits, its full scale and f5, f6, f7 (level 3).
using OhmCalibrationVK7 = std::array<std::uint8_t, 32>;

// Float index i sits at byte 4 i: f0..f3, and f5..f7 of level 3.
float ohmCalibrationFloatVK7(const OhmCalibrationVK7& calibration, std::size_t index);

struct OhmConversionVK7 {
    std::uint16_t level = 0;  // 1, 2 or 3
    OhmCalibrationVK7 calibration{};
    std::uint32_t source = 1;  // the range's source current, 1 or 2
    double voltsRange = 0.0;   // of the volts range the resistance range measures on
    double ohmRange = 0.0;     // the largest value reported
    double rawZero = 0.0;
    double rawMax = 0.0;
    double sourceVolts = 0.0;  // level 3: what the source converter was set to
};

// Ohms from a code: 0 for codes that mean a negative resistance, never above the range.
float ohmsFromCodeVK7(double code, const OhmConversionVK7& conversion);

// Turns count unsigned codes of codeSize bytes (1 or 2) at the start of the buffer into 32-bit
// floats in place; the buffer must have room for the floats. Throws std::out_of_range for a source
// the level does not have.
void convertOhmSamplesVK7(void* samples, std::uint64_t count, std::uint32_t codeSize,
                          const OhmConversionVK7& conversion);

// Levels 1 and 2: the volts an open input reads while the source drives it.
float connectionTestExpectationVK7(std::uint16_t level, const OhmCalibrationVK7& calibration);

// Level 3's test record carries three source steps in six windows of 5000 samples.
inline constexpr std::array<std::uint64_t, 6> kOhmTestWindowStartsVK7{17500, 37500, 67500, 87500, 117500, 137500};
inline constexpr std::uint64_t kOhmTestWindowLengthVK7 = 5000;

struct OhmConnectionTestVK7 {
    double voltsRange = 0.0;
    double rawMin = 0.0;
    double rawMax = 0.0;
    double rawZero = 0.0;
    OhmCalibrationVK7 calibration{};  // f5, f6, f7: each step's difference with the input open
};

// 2 when every step differs from the open input's by more than 0.25, else 1; 0 (undefined) for a
// record too short to hold the windows.
MlTriState_t ohmConnectionVerdictVK7(const std::uint16_t* samples, std::uint64_t count,
                                     const OhmConnectionTestVK7& test);

}  // namespace Marlix
