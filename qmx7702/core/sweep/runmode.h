#pragma once
// What a run of the device thread measures.
#include <cstdint>

inline constexpr std::uint8_t kRunFactoryCalibration = 1;
inline constexpr std::uint8_t kRunZeroCalibration = 2;
inline constexpr std::uint8_t kRunMeasurement = 3;
