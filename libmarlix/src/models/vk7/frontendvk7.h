#pragma once
// The analogue front end of a VK7 channel: the control byte its range switch takes, and the volts
// range and source current a resistance range runs on.
#include <array>
#include <cstdint>
#include <vector>

#include "hardware/oscilloscopesettings.h"

namespace Marlix {

// Bit 7 of the control byte: DC coupling; bits 0..1: the resistance source, 0 when off.
constexpr std::uint8_t kFrontEndDcVK7 = 0x80;
constexpr std::uint8_t kFrontEndSourceMaskVK7 = 0x03;

// Where the channels' front ends, offset converters and the resistance source converter answer.
constexpr std::array<std::uint8_t, 2> kFrontEndAddressesVK7{0x21, 0x22};
constexpr std::uint8_t kFrontEndRegisterVK7 = 2;
constexpr std::array<std::uint8_t, 2> kOffsetConverterAddressesVK7{9, 10};
constexpr std::uint8_t kOhmSourceAddressVK7 = 15;
constexpr std::array<std::uint8_t, 2> kOhmSourceRegistersVK7{0x31, 0x38};

// The range switch's code for volts range 0..8; std::out_of_range beyond.
std::uint8_t rangeCodeVK7(std::uint32_t voltsRange);

struct OhmRangeMappingVK7 {
    std::uint32_t voltsRange = 0;
    std::uint8_t source = 0;  // 1 or 2
};

// std::out_of_range for an option level without resistance ranges or an index beyond its list.
OhmRangeMappingVK7 ohmRangeMappingVK7(std::uint16_t ohmOptionLevel, std::uint32_t ohmRangeIndex);

struct FrontEndVK7 {
    std::uint8_t control = 0;
    std::uint32_t voltsRange = 0;
};

// connectionTestPass: 0 for a measurement, else the pass 1 (sources on) or 2 (sources off).
FrontEndVK7 frontEndVK7(const OscilloscopeChannelSettings& channel, std::uint16_t ohmOptionLevel,
                        std::uint32_t connectionTestPass);

// Microseconds to wait before measuring when the change switches the resistance source off: the
// input needs time to discharge, the longer the more sensitive the range.
std::uint32_t settleDelayVK7(std::uint8_t previousControl, const FrontEndVK7& next);

// The bytes to write, in order, to go from one control byte to the next; none when they are equal.
// Bits 4..6 switch the attenuator relays: a change there passes through all of them released, so
// that no two stages are ever engaged at once.
std::vector<std::uint8_t> frontEndWritesVK7(std::uint8_t previous, std::uint8_t next);

// The offset converter takes the calibrated 16-bit code in its upper 12 bits.
constexpr std::uint16_t offsetConverterValueVK7(std::uint16_t code) {
    return static_cast<std::uint16_t>(code >> 4);
}

}  // namespace Marlix
