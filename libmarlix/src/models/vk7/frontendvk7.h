#pragma once
// The analogue front end of a VK7 channel: the control byte its range switch takes, and the volts
// range and source current a resistance range runs on.
#include <cstdint>

#include "core/oscilloscopesettings.h"

namespace Marlix {

// Bit 7 of the control byte: DC coupling; bits 0..1: the resistance source, 0 when off.
constexpr std::uint8_t kFrontEndDcVK7 = 0x80;
constexpr std::uint8_t kFrontEndSourceMaskVK7 = 0x03;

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

}  // namespace Marlix
