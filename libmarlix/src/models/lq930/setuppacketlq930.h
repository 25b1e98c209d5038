#pragma once
// The LQ930's 23-byte measurement set-up packet, which starts its stream.
#include <array>
#include <cstdint>

namespace Marlix {

inline constexpr std::size_t kSetUpPacketSizeLQ930 = 23;

// The divider as the quantiser gives it (at least 1); the packet carries it minus 1.
std::array<std::uint8_t, kSetUpPacketSizeLQ930> setUpPacketLQ930(std::uint16_t maxPacketSize,
                                                                 std::uint8_t clockSelect, std::uint32_t divider,
                                                                 std::uint8_t rangeSet);

}  // namespace Marlix
