#pragma once
// The VK8's four-channel converter: its power-on set-up, the six modes and the writes that select
// one, and the fine-gain codes.
#include <array>
#include <cstdint>
#include <vector>

#include "models/vk8/spipacketsvk8.h"

namespace Marlix {

constexpr std::uint32_t kAdcModesVK8 = 6;

struct AdcModeVK8 {
    std::uint16_t channelMode = 0;  // register 0x31
    std::uint16_t resolution = 0;   // register 0x53
    std::uint16_t clockPhase = 0;   // register 0x26
    std::uint8_t dataFormat = 0;    // FPGA register 9
};

// Throws std::out_of_range for a mode above 5.
const AdcModeVK8& adcModeVK8(std::uint32_t mode);

const std::vector<AdcEntryVK8>& adcInitialSequenceVK8();

// The input selects X and Y (registers 0x3A and 0x3B) of the mode for the channels in the mask.
std::array<std::uint16_t, 2> adcInputSelectsVK8(std::uint32_t mode, std::uint32_t channelMask);

// The writes that put the converter into the mode with those selects.
std::vector<AdcEntryVK8> adcModeListVK8(std::uint32_t mode, std::uint32_t channelMask);

// The four fine-gain words from eight calibration bytes, two cores per word.
std::array<std::uint16_t, 4> adcFineGainWordsVK8(const std::array<std::uint8_t, 8>& bytes);

}  // namespace Marlix
