#pragma once
// The VK1's 34-byte measurement set-up packet and the trigger fields it carries.
#include <array>
#include <cstdint>

#include "hardware/oscilloscopesettings.h"
#include "models/vk1/resistancevk1.h"

namespace Marlix {

constexpr std::size_t kSetUpPacketSizeVK1 = 34;

struct ChannelTriggerVK1 {
    std::uint16_t levelA = 0;
    std::uint16_t levelB = 0;
    std::uint8_t kindCode = 0;  // 1 rising, 2 falling, 9 inside and 5 outside a window
    friend bool operator==(const ChannelTriggerVK1&, const ChannelTriggerVK1&) = default;
};

// What a resistance channel's trigger levels are measured against.
struct ResistanceTriggerVK1 {
    std::uint32_t variant = 0;
    ResistanceCircuitVK1 circuit{};
};

// Levels as 16-bit fractions of the range. A resistance channel's levels, fractions of its
// resistance range, become the volts its circuit gives. Throws std::runtime_error "Trigger kind not
// supported!" for any kind but the edges and windows, std::out_of_range for a resistance range
// index outside the eight.
ChannelTriggerVK1 channelTriggerVK1(const OscilloscopeChannelSettings& channel, const ResistanceTriggerVK1& resistance);

struct SetUpVK1 {
    bool stream = false;
    bool connectionTest = false;
    bool combiMode = false;
    bool timeOutLimited = false;  // the time-out is not -1
    std::uint16_t timeOutSteps = 0;
    std::uint32_t postCount = 0;
    std::uint32_t clockCode = 0;
    std::uint8_t streamRate = 0;     // byte 8 of a stream packet
    std::uint8_t triggerSource = 0;  // block mode
    std::array<ChannelTriggerVK1, 2> channels{};
    std::uint8_t externalEdge = 0;  // 2 rising, 3 falling, 0 off
};

std::array<std::uint8_t, kSetUpPacketSizeVK1> setUpPacketVK1(const SetUpVK1& setUp);

}  // namespace Marlix
