/*
 * Lays out a measurement set-up as the packet's bytes. The packet starts zeroed and the sections
 * that do not apply are skipped, so their bytes stay 0. A connection test overrides the stream,
 * trigger and resolution choices of the same set-up.
 */
#include "models/vk2/setuppacketvk2.h"

namespace Marlix {
namespace {

// Writes the low width bytes, lowest first; higher bits are dropped, so a 64-bit count is cut to
// 32 bits in a 4-byte field.
void put(std::array<std::uint8_t, kSetUpSizeVK2>& packet, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        packet[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<std::uint8_t, kSetUpSizeVK2> setUpPacketVK2(const SetUpVK2& s) {
    std::array<std::uint8_t, kSetUpSizeVK2> packet{};
    const bool test = s.connectionTest;
    packet[0] = 0x05;
    packet[1] = static_cast<std::uint8_t>((s.stream && !test ? 0x01 : 0) | (s.triggered && !test ? 0x02 : 0) |
                                          ((s.timeOutLimited && !s.stream) || test ? 0x08 : 0) |
                                          (s.combined && !test ? 0x10 : 0));
    packet[2] = s.hasTimeOutCode ? 0x20 : 0;
    packet[3] = test ? 0 : s.resolutionCode;
    put(packet, 4, s.sampleFrequencyCode, 4);
    put(packet, 8, s.postSamples, 4);
    // A hold-off of 0 is sent as 1.
    put(packet, 12, s.holdOffCount == 0 ? 1 : s.holdOffCount, 4);
    put(packet, 16, s.hasTimeOutCode ? s.timeOutCode : 0, 4);
    if (s.stream)
        put(packet, 20, s.usbVersion, 2);
    packet[22] = test || (!s.stream && !s.triggered) ? 2 : 0;
    if (s.triggered && !test) {
        std::uint8_t sources = 0;
        for (std::size_t i = 0; i < s.channels.size(); ++i) {
            const ChannelTriggerVK2& channel = s.channels[i];
            if (!channel.enabled)
                continue;
            sources |= static_cast<std::uint8_t>(1u << i);
            // Five bytes per channel: channel 3 takes 39 to 43, just below the external trigger's
            // byte 44.
            put(packet, 24 + 5 * i, channel.levelA, 2);
            put(packet, 26 + 5 * i, channel.levelB, 2);
            packet[28 + 5 * i] = channel.kindCode;
        }
        if (s.externalEnabled) {
            sources |= 0x10;
            packet[44] = s.externalFalling ? 1 : 0;
        }
        packet[23] = sources;
    }
    if (s.stream) {
        std::size_t lanes = 0;
        for (std::size_t i = 0; i < s.streamChannels.size() && i < 4; ++i) {
            if (!s.streamChannels[i])
                continue;
            // Enabled channels are packed without gaps, two lanes each: channels 1 and 3 give 0x32
            // at byte 45, 0x76 at byte 46 and a lane count of 4.
            packet[45 + lanes / 2] = static_cast<std::uint8_t>((2 * i + 1) << 4 | 2 * i);
            lanes += 2;
        }
        packet[49] = static_cast<std::uint8_t>(lanes);
    }
    return packet;
}

}  // namespace Marlix
