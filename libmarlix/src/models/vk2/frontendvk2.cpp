/*
 * Builds the byte packets for the switches and offset converters, without keeping state or talking
 * to the instrument. A caller turns coupling and range into a switch byte or picks a calibration
 * offset, then has it wrapped for a channel. A channel beyond the four makes the packet functions
 * throw std::out_of_range.
 */
#include "models/vk2/frontendvk2.h"

#include "hardware/oscilloscopeinfo.h"

#include <algorithm>

namespace Marlix {
namespace {

constexpr std::uint8_t kWritePeripheral = 0x24;
constexpr std::array<std::uint8_t, 4> kSwitchTargets = {0x80, 0x40, 0x20, 0x10};
constexpr std::uint8_t kOffsetByteTarget = 0x08;
constexpr std::array<std::uint16_t, 4> kOffsetByteParts = {0x0000, 0x0100, 0x0200, 0x0300};
constexpr std::array<std::uint8_t, 4> kOffsetWordTargets = {0x08, 0x08, 0x04, 0x04};
constexpr std::array<std::uint16_t, 4> kCoarseLowParts = {0x0000, 0x0100, 0x0000, 0x0100};
constexpr std::array<std::uint16_t, 4> kCoarseHighParts = {0x0400, 0x0500, 0x0400, 0x0500};
constexpr std::array<std::uint16_t, 4> kFineParts = {0x0200, 0x0300, 0x0200, 0x0300};
constexpr std::array<std::uint8_t, 9> kRangeSwitches = {0x12, 0x22, 0x02, 0x14, 0x24, 0x04, 0x18, 0x28, 0x08};
constexpr std::uint8_t kDcBit = 0x40;
constexpr std::uint8_t kResistanceBits = 0xC0;
constexpr std::uint32_t kCouplingDc = 0;

// Appends one group. Word 0x0112 reversed is 0x4880, so with target 0x08 the bytes are 08 02 80
// 48.
void addWord(std::vector<std::uint8_t>& packet, std::uint8_t target, std::uint16_t word) {
    const std::uint16_t sent = bitReversedVK2(word);
    packet.insert(packet.end(), {target, 2, static_cast<std::uint8_t>(sent), static_cast<std::uint8_t>(sent >> 8)});
}

}  // namespace

std::uint16_t bitReversedVK2(std::uint16_t word) {
    std::uint16_t out = 0;
    for (int bit = 0; bit < 16; ++bit)
        out = static_cast<std::uint16_t>(out << 1 | (word >> bit & 1));
    return out;
}

std::uint32_t rangePositionVK2(std::uint32_t coupling, std::uint32_t rangeIndex) {
    return coupling == kCouplingResistance ? kResistancePositionsVK2.at(rangeIndex) : rangeIndex;
}

// Coupling 0 with range 8 gives 0x08 | 0x40 = 0x48, the initial switch byte. Resistance range 6
// uses position 4 and gives 0x24 | 0xC0 = 0xE4, the connection test's byte.
std::uint8_t switchByteVK2(std::uint32_t coupling, std::uint32_t rangeIndex) {
    const std::uint8_t range = kRangeSwitches.at(rangePositionVK2(coupling, rangeIndex));
    if (coupling == kCouplingResistance)
        return range | kResistanceBits;
    return coupling == kCouplingDc ? range | kDcBit : range;
}

std::vector<std::uint8_t> switchPacketVK2(std::uint16_t channel, std::uint8_t value) {
    return {kWritePeripheral, kSwitchTargets.at(channel), 1, value};
}

std::vector<std::uint8_t> offsetBytePacketVK2(std::uint16_t channel, std::uint8_t value) {
    std::vector<std::uint8_t> packet{kWritePeripheral};
    addWord(packet, kOffsetByteTarget, static_cast<std::uint16_t>(value | kOffsetByteParts.at(channel)));
    return packet;
}

// Sends the high byte less one, the high byte plus one, and the low byte. For 0x8034 on channel 0
// the words are 0x007F, 0x0481 and 0x0234 before reversal. At the ends of the scale the neighbours
// are held at 0 and 255, so they cannot spill into the selecting high byte.
std::vector<std::uint8_t> offsetWordPacketVK2(std::uint16_t channel, std::uint16_t value) {
    const int coarse = value / 256;
    // This at() refuses a bad channel, which keeps the unchecked indexing below in range.
    const std::uint8_t target = kOffsetWordTargets.at(channel);
    std::vector<std::uint8_t> packet{kWritePeripheral};
    addWord(packet, target, static_cast<std::uint16_t>(std::max(coarse - 1, 0) | kCoarseLowParts[channel]));
    addWord(packet, target, static_cast<std::uint16_t>(std::min(coarse + 1, 255) | kCoarseHighParts[channel]));
    addWord(packet, target, static_cast<std::uint16_t>((value & 0xFF) | kFineParts[channel]));
    return packet;
}

}  // namespace Marlix
