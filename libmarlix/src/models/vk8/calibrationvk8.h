#pragma once
// The VK8 oscilloscope's identity and factory calibration as its EEPROM tree holds them.
#include <array>
#include <cstdint>
#include <string>

#include "base/iffchunk.h"

namespace Marlix {

constexpr std::size_t kChannelsVK8 = 4;
constexpr std::size_t kFineGainSizeVK8 = 120;
constexpr std::size_t kCodeCountSizeVK8 = 2592;
constexpr std::size_t kFullScaleSizeVK8 = 590;
constexpr std::size_t kOffsetSizeVK8 = 1350;
constexpr std::size_t kChannelRecordSizeVK8 = 19;
constexpr std::size_t kOhmRecordSizeVK8 = 68;

struct CalibrationVK8 {
    std::uint32_t calibrationDate = 0;
    std::uint32_t serialNumber = 0;
    std::uint32_t vendorId = 2;
    std::uint8_t ewarValue = 0;
    std::string nameSuffix;
    std::uint16_t pcbVersionMajor = 0;
    std::uint16_t pcbVersionMinor = 0;

    // Without the scope's container these stay 0 and the blocks zero.
    double streamRateLimit = 0;  // bytes per second
    std::uint32_t blockRecordLengthMax = 0;
    // Sample frequency limits: [0] 8 bits, [3] 12 bits, [5] 14 bits (16 bits: a sixteenth).
    std::array<double, 6> maxSampleFrequencies{};
    std::array<std::uint8_t, kFineGainSizeVK8> fineGains{};
    // Code counts from zero to full scale per converter mode, channel, bandwidth and range.
    std::array<std::uint8_t, kCodeCountSizeVK8> codeCounts{};
    std::array<std::uint8_t, kFullScaleSizeVK8> fullScales{};
    std::array<std::uint8_t, kOffsetSizeVK8> offsets{};
    // Per channel {has output flag, has safe ground, has connection test, four float bandwidths};
    // zero for a channel without its container.
    std::array<std::array<std::uint8_t, kChannelRecordSizeVK8>, kChannelsVK8> channelRecords{};
    std::array<std::array<std::uint8_t, kOhmRecordSizeVK8>, kChannelsVK8> ohmRecords{};
    bool hasOhmData = false;

    bool hasOutput(std::size_t channel) const { return channelRecords.at(channel)[0] != 0; }
    bool hasSafeGround(std::size_t channel) const { return channelRecords.at(channel)[1] != 0; }
    bool hasConnectionTest(std::size_t channel) const { return channelRecords.at(channel)[2] != 0; }
    float bandwidth(std::size_t channel, std::size_t index) const;
    // The count from zero to full scale in converter mode 0 at the widest bandwidth and the widest
    // range: the channel's code limits before its first start.
    std::uint8_t widestCodeCount(std::size_t channel) const { return codeCounts.at(36 * channel + 35); }
};

// Throws AbstractHardware::ENoCalibration when the tree does not hold a usable calibration.
CalibrationVK8 readCalibrationVK8(const IffChunk* root);

}  // namespace Marlix
