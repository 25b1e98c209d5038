#pragma once
// The trigger part of the VK8's set-up block: the time-out, the four comparator records with their
// thresholds, the flags and time conditions of the trigger kinds; and the bytes of the external
// trigger inputs and outputs.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hardware/oscilloscopesettings.h"
#include "models/vk8/ohmnetworkvk8.h"

namespace Marlix {

constexpr std::size_t kSetUpBlockSizeVK8 = 112;
using SetUpBlockVK8 = std::array<std::uint8_t, kSetUpBlockSizeVK8>;

// A threshold, a fraction of the range with 0.5 at zero volts, as the comparator's code for a
// channel whose full scale lies `fullScaleCount` codes from the zero code. Codes beyond the
// converter's span clamp to 0 or 65535 instead of wrapping to the other end.
std::uint16_t triggerThresholdCodeVK8(double fraction, std::int64_t fullScaleCount, std::int64_t zeroCode);

struct OhmTriggerVK8 {
    OhmNetworkVK8 network;
    double ohms = 0;
    double voltsRange = 0;
    bool safeGround = false;
};

struct TriggerChannelVK8 {
    const OscilloscopeChannelSettings* settings = nullptr;  // null: no trigger
    std::int64_t fullScaleCount = 0;
    std::optional<OhmTriggerVK8> ohm;
};

struct TriggerSetUpRequestVK8 {
    std::array<TriggerChannelVK8, 4> channels{};
    std::span<const std::uint32_t> active;
    std::int64_t zeroCode = 0;
    double sampleFrequency = 0.0;
    std::uint32_t granularity = 2;
    double timeOut = 0.0;  // seconds; -1 waits for ever
    bool armed = false;
    bool connectionTest = false;
};

// Bytes 47 to 109 of a block-mode set-up. Throws std::runtime_error "Trigger kind not supported!"
// for a kind above 8 and "Should not happen!" (with the kind for windows) for a condition the kind
// does not have.
void writeTriggerSetUpVK8(const TriggerSetUpRequestVK8& request, SetUpBlockVK8& block);

// Byte 110: bits 0 and 1 the enabled inputs EXT 1 and EXT 2, bits 4 and 5 those of kind 0.
std::uint8_t triggerInputByteVK8(const std::vector<TriggerInputSettings*>& inputs);
// Byte 13: bits 0 and 1 the enabled outputs, bits 4 and 5 those of event 4.
std::uint8_t triggerOutputByteVK8(const std::vector<TriggerOutputSettings*>& outputs);

}  // namespace Marlix
