#pragma once
// The VK2's 50-byte measurement set-up packet, little-endian.
#include <array>
#include <cstdint>
#include <vector>

namespace Marlix {

inline constexpr std::size_t kSetUpSizeVK2 = 50;

struct ChannelTriggerVK2 {
    bool enabled = false;
    std::uint16_t levelA = 0;
    std::uint16_t levelB = 0;
    std::uint8_t kindCode = 0;
};

struct SetUpVK2 {
    bool connectionTest = false;
    bool stream = false;
    bool triggered = false;       // block mode with a time-out other than 0
    bool timeOutLimited = false;  // a time-out other than -1
    bool combined = false;
    std::uint8_t resolutionCode = 0;  // 0 for 12, 1 for 14, 2 for 16 bits
    std::uint32_t sampleFrequencyCode = 0;
    std::uint64_t postSamples = 0;
    std::uint64_t holdOffCount = 0;
    bool hasTimeOutCode = false;
    std::uint32_t timeOutCode = 0;
    std::uint16_t usbVersion = 0;
    std::array<ChannelTriggerVK2, 4> channels{};
    bool externalEnabled = false;
    bool externalFalling = false;
    std::vector<bool> streamChannels;  // enabled channels of a stream
};

std::array<std::uint8_t, kSetUpSizeVK2> setUpPacketVK2(const SetUpVK2& setUp);

}  // namespace Marlix
