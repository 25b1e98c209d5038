/*
 * Turns the raw bytes of a VK2 set-up packet into a Vk2SetUpReading, or into a refusal text and no
 * value. The size is checked first, because the later reads index the packet at fixed offsets
 * without a check of their own. readVk2SetUp takes the timing fields, then the triggers through
 * readTrigger, then the stream lanes. It returns at the first field it cannot accept, so refusal
 * carries one reason.
 */
#include "emulator/vk2/vk2setupreading.h"

#include "base/byteorder.h"

#include <algorithm>

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kVk2StreamBit = 0x01;
constexpr uint8_t kVk2TimeOutBit = 0x08;
constexpr uint8_t kCombinedBit = 0x10;
constexpr uint8_t kTimeOutCodeBit = 0x20;
constexpr uint8_t kFreeRunning = 2;
constexpr uint8_t kExternalSource = 0x10;

bool readTrigger(std::span<const uint8_t> packet, std::size_t channel, Vk2ChannelTrigger& trigger,
                 std::string& refusal) {
    // Five bytes per channel: channel 3 starts at 39 and its kind is byte 43, just before the EXT
    // byte.
    const std::size_t at = 24 + 5 * channel;
    trigger.source = true;
    trigger.levelA = readLE16(packet.subspan(at));
    trigger.levelB = readLE16(packet.subspan(at + 2));
    const uint8_t kind = packet[at + 4];
    switch (kind) {
        case 0:
        case 1:
            trigger.kind = kind == 0 ? WordTrigger::Kind::Rising : WordTrigger::Kind::Falling;
            trigger.words = {trigger.levelA, 0, trigger.levelB};
            return true;
        case 2:
        case 3:
            trigger.kind = kind == 2 ? WordTrigger::Kind::Inside : WordTrigger::Kind::Outside;
            // The two levels may come in either order: A = 900 and B = 100 give the window 100 to
            // 900.
            trigger.words = {std::min(trigger.levelA, trigger.levelB), std::max(trigger.levelA, trigger.levelB), 0};
            return true;
        default:
            refusal = "channel " + std::to_string(channel) + "'s trigger kind " + std::to_string(kind) +
                      " is not one of 0 to 3";
            return false;
    }
}

}  // namespace

std::optional<Vk2SetUpReading> readVk2SetUp(std::span<const uint8_t> packet, double clockHertz, std::string& refusal) {
    if (packet.size() != kVk2SetUpSize) {
        refusal = "a set-up packet of " + std::to_string(packet.size()) + " bytes, not " + std::to_string(kVk2SetUpSize);
        return std::nullopt;
    }
    Vk2SetUpReading reading;
    reading.stream = (packet[1] & kVk2StreamBit) != 0;
    reading.combined = (packet[1] & kCombinedBit) != 0;
    if (packet[3] > 2) {
        refusal = "resolution code " + std::to_string(packet[3]) + " is not one of 0 to 2";
        return std::nullopt;
    }
    reading.resolutionBits = 12 + 2 * packet[3];
    reading.conversionsPerSample = uint32_t{1} << (4 * packet[3]);
    reading.clockCode = readLE32(packet.subspan(4));
    // Adding 1 as a double keeps the code 0xFFFFFFFF from wrapping to a division by zero. With a
    // 100 MHz clock, code 4 and 16 conversions per sample the result is 100 MHz / 80 = 1.25 MHz.
    reading.sampleFrequency =
        clockHertz / ((static_cast<double>(reading.clockCode) + 1.0) * reading.conversionsPerSample);
    reading.postSamples = readLE32(packet.subspan(8));
    reading.holdOff = readLE32(packet.subspan(12));
    reading.freeRunning = packet[22] == kFreeRunning;
    // Free running wins over the time-out bits. Otherwise a time-out needs both its bits, one in
    // byte 1 and one in byte 2; with either clear, timeOut stays empty.
    if (reading.freeRunning)
        reading.timeOut = 0;
    else if ((packet[1] & kVk2TimeOutBit) != 0 && (packet[2] & kTimeOutCodeBit) != 0)
        reading.timeOut = readLE32(packet.subspan(16));
    // The samples after the trigger are all new: they may fill the memory round to the trigger.
    if (!reading.stream && reading.postSamples > kVk2MemorySamples) {
        refusal = std::to_string(reading.postSamples) + " post-trigger samples do not fit the memory of " +
                  std::to_string(kVk2MemorySamples);
        return std::nullopt;
    }
    if (!reading.freeRunning) {
        // A channel's trigger is decoded only if its source bit is set, so an unknown kind on an
        // unused channel refuses nothing.
        for (std::size_t ch = 0; ch < reading.channels.size(); ++ch)
            if ((packet[23] >> ch & 1) != 0 && !readTrigger(packet, ch, reading.channels[ch], refusal))
                return std::nullopt;
        reading.external = (packet[23] & kExternalSource) != 0;
        reading.externalFalling = packet[44] == 1;
    }
    if (reading.stream) {
        std::copy(packet.begin() + 45, packet.begin() + 49, reading.lanes.begin());
        reading.laneCount = packet[49];
        if (reading.postSamples == 0) {
            refusal = "a stream of records of no sample";
            return std::nullopt;
        }
    }
    return reading;
}

}  // namespace Marlix::Emulator
