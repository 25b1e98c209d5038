#pragma once
// A channel trigger of the VK2's set-up packet: the two levels of its kind, through the resistance
// network on a resistance range, corrected by the range's gain value onto the 16-bit scale.
#include <cstdint>
#include <optional>

#include "hardware/oscilloscopesettings.h"
#include "models/vk2/resistancevk2.h"
#include "models/vk2/setuppacketvk2.h"

namespace Marlix {

struct ResistanceRangeVK2 {
    double ohms = 0.0;              // the range's full scale
    double fullScaleVolts = 0.0;    // of the voltage position that measures it
    ResistanceNetworkVK2 network{};
};

// Throws std::runtime_error "Trigger kind not supported!" for kinds other than rising, falling,
// inside and outside a window.
ChannelTriggerVK2 channelTriggerVK2(const OscilloscopeChannelSettings& channel, std::uint16_t gainValue,
                                    const std::optional<ResistanceRangeVK2>& resistance);

}  // namespace Marlix
