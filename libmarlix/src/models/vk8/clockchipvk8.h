#pragma once
// What the VK8's clock chip is sent for a clock type, source and output, and the clock-control
// value of the main board unit that goes with it.
#include <cstdint>
#include <vector>

#include "models/vk8/spipacketsvk8.h"

namespace Marlix {

// The chip's set-up at power-on.
const std::vector<ClockChipEntryVK8>& clockChipInitialSequenceVK8();

// The 18 writes for clock type t (0 to 3) from source s (0 internal, 1 external) with source
// frequency index f, and with the clock output on. Throws std::runtime_error "Should not happen!"
// for type 4; types above it keep the list's defaults.
std::vector<ClockChipEntryVK8> clockChipListVK8(std::uint32_t type, std::uint32_t source, std::uint32_t frequencyIndex,
                                                bool clockOutput);

// The main unit's register 29 for the source and output; a combined member at a position other
// than 0 takes its clock from the line.
std::uint8_t clockControlVK8(std::uint32_t source, std::uint32_t output, bool combiMember, std::uint16_t position);

}  // namespace Marlix
