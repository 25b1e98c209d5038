#pragma once
// The RN4's front end: the range code its port expander takes and the six trim groups of the
// peripheral write.
#include <array>
#include <cstdint>

namespace Marlix {

constexpr std::uint8_t kExpanderAddressRN4 = 0x20;
constexpr std::uint8_t kRangeRegisterRN4 = 2;
constexpr std::size_t kFrontEndPacketSizeRN4 = 25;
constexpr std::size_t kFrontEndReplySizeRN4 = 8;

// Throws std::out_of_range for a range index outside the twelve ranges.
std::uint8_t rangeCodeRN4(std::uint32_t rangeIndex, std::uint32_t coupling);

// Command 0x24 with the offset trim (coarse pair and inverted fine byte), then the gain trim, each
// group's address and value bit-reversed.
std::array<std::uint8_t, kFrontEndPacketSizeRN4> frontEndPacketRN4(std::uint16_t offset, std::uint16_t gain);

}  // namespace Marlix
