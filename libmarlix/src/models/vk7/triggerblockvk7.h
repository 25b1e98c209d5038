#pragma once
// A VK7 channel's trigger as the FPGA's comparators take it: four thresholds, the edge and window
// codes and the condition's time.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "hardware/oscilloscopesettings.h"
#include "models/vk7/ohmsourcevk7.h"

namespace Marlix {

constexpr std::size_t kTriggerBlockSizeVK7 = 17;

struct TriggerBlockVK7 {
    std::array<std::uint8_t, kTriggerBlockSizeVK7> bytes{};
    std::uint8_t conditionCode = 0;  // for register 0x6F or 0x70

    friend bool operator==(const TriggerBlockVK7&, const TriggerBlockVK7&) = default;
};

// A channel that does not trigger.
TriggerBlockVK7 idleTriggerBlockVK7();

struct TriggerRequestVK7 {
    bool armed = false;  // block mode and a trigger awaited
    bool singleChannelInterleave = false;
    double sampleFrequency = 0.0;
    // Resistance channels at option levels 2 and 3 compare a voltage across the divider.
    std::optional<OhmDividerVK7> ohmDivider;
};

// std::runtime_error "Trigger kind not supported!" for kinds above 8, "Should not happen!" for a
// condition the kind does not have.
TriggerBlockVK7 triggerBlockVK7(const OscilloscopeChannelSettings& channel, const TriggerRequestVK7& request);

struct TriggerInputMasksVK7 {
    std::uint8_t enabled = 0;  // register 0x44
    std::uint8_t kind0 = 0;    // register 0x45
};

// Inputs in the order EXT 1..3, generator start, stop and new period.
TriggerInputMasksVK7 triggerInputMasksVK7(const std::vector<TriggerInputSettings*>& inputs);

}  // namespace Marlix
