#pragma once
// The VK2's front-end commands: FX2 command 0x24 with one or three groups {target, length, data}.
// Each channel has a switch byte (coupling and range) and an offset converter reached through
// bit-reversed 16-bit words sent low byte first, whose high byte selects channel and part.
#include <array>
#include <cstdint>
#include <vector>

namespace Marlix {

inline constexpr std::uint8_t kConnectionTestSwitchVK2 = 0xE4;
inline constexpr std::uint32_t kConnectionTestPositionVK2 = 4;
inline constexpr std::uint8_t kInitialSwitchVK2 = 0x48;
inline constexpr std::uint32_t kInitialPositionVK2 = 8;
inline constexpr std::uint32_t kReplySizeOneGroupVK2 = 3;
inline constexpr std::uint32_t kReplySizeThreeGroupsVK2 = 5;
// Resistance range index to the voltage range position whose front end measures it.
inline constexpr std::array<std::uint32_t, 9> kResistancePositionsVK2 = {0, 0, 1, 1, 3, 3, 4, 4, 4};

std::uint16_t bitReversedVK2(std::uint16_t word);

// Throws std::out_of_range for a range index beyond the nine.
std::uint8_t switchByteVK2(std::uint32_t coupling, std::uint32_t rangeIndex);
// The calibration position a range uses: the range index, or for coupling 4 its voltage position.
std::uint32_t rangePositionVK2(std::uint32_t coupling, std::uint32_t rangeIndex);

std::vector<std::uint8_t> switchPacketVK2(std::uint16_t channel, std::uint8_t value);
std::vector<std::uint8_t> offsetBytePacketVK2(std::uint16_t channel, std::uint8_t value);
std::vector<std::uint8_t> offsetWordPacketVK2(std::uint16_t channel, std::uint16_t value);

}  // namespace Marlix
