#pragma once
// A VK8 channel's front end for a start: the control word its unit takes, the ohm ranges' volt
// ranges, and the calibration's full-scale count, converter trim and offset for the converter mode.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "models/vk8/calibrationvk8.h"

namespace Marlix {

constexpr std::uint32_t kDisabledFrontEndWordVK8 = 0x82400;
constexpr std::uint16_t kDisabledFrontEndOffsetVK8 = 2048;
constexpr std::uint32_t kCombiSyncFrontEndWordVK8 = 0x182600;

// Full-scale volts of range indices 0 to 8, and the ohms of resistance ranges 0 to 13.
const std::vector<double>& voltRangesVK8();
const std::vector<double>& ohmRangesVK8();

struct OhmRangeMappingVK8 {
    std::uint32_t voltsRange = 0;
    std::uint32_t subRange = 0;
};

// Throws std::out_of_range for a resistance range above 13.
OhmRangeMappingVK8 ohmRangeMappingVK8(std::uint32_t ohmRange);

struct FrontEndRequestVK8 {
    std::uint32_t voltsRange = 0;  // after the ohm mapping
    std::uint32_t bandwidthIndex = 0;
    std::uint32_t coupling = 0;  // 0 DC, 1 AC, 4 resistance
    std::uint32_t ohmSubRange = 0;
    bool safeGround = false;
    bool connectionTest = false;
};

// Throws std::out_of_range for a range above 8 or a bandwidth index above 3.
std::uint32_t frontEndWordVK8(const FrontEndRequestVK8& request);

// While the combination is synchronised the inputs sit at opposite ends by channel parity.
constexpr std::uint16_t combiSyncOffsetVK8(std::size_t channel) {
    return channel % 2 == 0 ? 0 : 4095;
}

struct ChannelTrimVK8 {
    std::int64_t fullScaleCount = 0;  // U: codes from zero to full scale
    std::uint8_t fullScale = 0;       // F: the converter's full-scale trim
    std::uint16_t offset = 0;
};

struct ChannelTrimRequestVK8 {
    std::uint32_t mode = 0;  // converter mode 0 to 5
    std::uint32_t channel = 0;
    std::uint32_t bandwidthIndex = 0;
    std::uint32_t voltsRange = 0;
    std::uint8_t resolution = 14;  // bits, for mode 5's count
    // The active channels in index order: two of them in modes 1 and 4 share a pair's tables.
    std::span<const std::uint32_t> active;
};

// Throws std::out_of_range for a mode above 5 or indices past the tables.
ChannelTrimVK8 channelTrimVK8(const CalibrationVK8& calibration, const ChannelTrimRequestVK8& request);

// The eight fine-gain bytes of the mode for the active channels.
std::array<std::uint8_t, 8> fineGainBytesVK8(const CalibrationVK8& calibration, std::uint32_t mode,
                                             std::span<const std::uint32_t> active);

}  // namespace Marlix
