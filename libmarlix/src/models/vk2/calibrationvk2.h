#pragma once
// What the VK2's item tree tells its oscilloscope and I2C host: the identity (item 2), the highest
// sample frequency (item 3) and per channel (items 4) the front end's offset and gain entries
// (item 5) and the resistance network (item 7). Flagged items count as absent.
#include <array>
#include <cstdint>

#include "models/vk2/eepromvk2.h"

namespace Marlix {

inline constexpr std::size_t kChannelsVK2 = 4;
inline constexpr std::size_t kRangePositionsVK2 = 9;

struct IdentityVK2 {
    bool present = false;
    std::uint32_t vendorId = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t calibrationDate = 0;
};

struct CalibrationVK2 {
    IdentityVK2 identity;
    double maxSampleFrequency = 0.0;
    bool hasResistance = false;  // every channel item has its network
    std::uint16_t offsetType = 0;
    std::array<std::array<std::uint16_t, kRangePositionsVK2>, kChannelsVK2> offsetValues{};
    // 32768 / (g / 65536 + 1), rounded, for the stored gain entry g
    std::array<std::array<std::uint16_t, kRangePositionsVK2>, kChannelsVK2> gainValues{};
    std::array<std::array<double, 4>, kChannelsVK2> resistance{};  // c0 to c3
};

// Throws AbstractHardware::ENoCalibration for an item too short for its fields, entries beyond an
// item's data, an unknown offset or gain type or a channel number beyond the four.
IdentityVK2 readIdentityVK2(const EepromVK2& eeprom);
CalibrationVK2 readCalibrationVK2(const EepromVK2& eeprom);

}  // namespace Marlix
