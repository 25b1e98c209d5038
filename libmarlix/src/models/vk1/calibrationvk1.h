#pragma once
// What the VK1 oscilloscope reads from its raw EEPROM image: the highest sample frequency, the
// four word tables of its front ends and, on instruments with one, the resistance circuit of each
// channel in one of its two stored formats.
#include <array>
#include <cstdint>

namespace Marlix {

constexpr std::size_t kChannelsVK1 = 2;
constexpr std::size_t kFrontEndWordsVK1 = 12;  // per channel, by range position + 3

using FrontEndTableVK1 = std::array<std::array<std::uint16_t, kFrontEndWordsVK1>, kChannelsVK1>;

struct CalibrationVK1 {
    double maxSampleFrequency = 0.0;
    // 0: no resistance measurement; 1 or 2: the circuit and the format its values are stored in.
    std::uint32_t resistanceVariant = 0;
    // Per channel c0 (source volts) to c5 (ohms) of the resistance circuit; zeros for variant 0.
    std::array<std::array<double, 6>, kChannelsVK1> resistance{};
    FrontEndTableVK1 wordsA{};  // offset
    FrontEndTableVK1 wordsB{};  // offset
    FrontEndTableVK1 wordsC{};  // gain above 8 bits
    FrontEndTableVK1 wordsD{};  // gain at 8 bits
};

// Throws std::out_of_range for an image too short for the fields.
CalibrationVK1 readCalibrationVK1(const std::uint8_t* image, std::uint32_t size);

}  // namespace Marlix
