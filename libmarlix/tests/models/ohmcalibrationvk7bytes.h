#pragma once
// A channel's resistance calibration record as the EEPROM stores it, for tests.
#include <bit>
#include <cstdint>

#include "models/vk7/ohmsourcevk7.h"

namespace Marlix::Testing {

inline void putFloat(OhmCalibrationBytesVK7& bytes, std::size_t offset, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline void putU16(OhmCalibrationBytesVK7& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Level 3: f0 = 1 MΩ parallel, f1 = 10 kΩ series of source 1, a source converter from code 100 to
// 4000 over 10 V.
inline OhmCalibrationBytesVK7 level3OhmCalibration() {
    OhmCalibrationBytesVK7 bytes{};
    putFloat(bytes, 0, 1e6f);
    putFloat(bytes, 4, 1e4f);
    putFloat(bytes, 8, 47e3f);
    putU16(bytes, 12, 100);
    putU16(bytes, 14, 4000);
    putFloat(bytes, 16, 10.0f);
    return bytes;
}

}  // namespace Marlix::Testing
