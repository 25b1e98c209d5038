/*
 * Lays out the packet that carries the clock, divider and range set to the instrument, with
 * multi-byte fields in little-endian order.
 */
#include "models/lq930/setuppacketlq930.h"

#include <span>

#include "base/byteorder.h"

namespace Marlix {

std::array<std::uint8_t, kSetUpPacketSizeLQ930> setUpPacketLQ930(std::uint16_t maxPacketSize,
                                                                 std::uint8_t clockSelect, std::uint32_t divider,
                                                                 std::uint8_t rangeSet) {
    std::array<std::uint8_t, kSetUpPacketSizeLQ930> packet{};
    packet[0] = 0x05;
    packet[1] = 0x01;  // streaming
    ByteOrder::writeLittle(std::span(packet).subspan(2, 2), maxPacketSize, 2);
    packet[4] = clockSelect;
    // Divider 5 is sent as 04 00 00 00; a divider of 0 would wrap to the largest count.
    ByteOrder::writeLittle(std::span(packet).subspan(5, 4), divider - 1, 4);
    packet[9] = rangeSet;
    return packet;
}

}  // namespace Marlix
