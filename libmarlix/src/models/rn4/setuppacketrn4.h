#pragma once
// The RN4's measurement set-up: its trigger comparator levels and the 27-byte packet.
#include <array>
#include <cstdint>

#include "hardware/oscilloscopesettings.h"

namespace Marlix {

constexpr std::size_t kSetUpPacketSizeRN4 = 27;

struct TriggerLevelsRN4 {
    std::uint8_t kindCode = 0;  // 0 rising, 1 falling, 2 inside and 3 outside a window
    std::uint16_t levelA = 0;
    std::uint16_t levelB = 0;

    friend bool operator==(const TriggerLevelsRN4&, const TriggerLevelsRN4&) = default;
};

// The set-up has no switch for the channel's trigger. The 10-bit code sits in a word's top bits, so
// no sample reaches 0xFFFF: a rising edge to there never fires, and a switched-off trigger leaves the
// record to the time-out or a forced trigger, as on the other models.
constexpr TriggerLevelsRN4 kTriggerOffRN4{0, 0xFFFF, 0xFFFF};

// Levels and hysteresis as 16-bit fractions of the range span. Throws std::runtime_error "Trigger
// kind not supported!" for any kind but the two edges and the two windows.
TriggerLevelsRN4 triggerLevelsRN4(const OscilloscopeChannelSettings& channel);

// round(100 MHz / sample frequency) - 1, held to what the 32-bit divider takes.
std::uint32_t sampleDividerRN4(double sampleFrequency);

struct SetUpRN4 {
    bool stream = false;
    bool ignoreHoldOff = false;
    bool timeOutLimited = false;  // the time-out is not -1
    std::uint32_t divider = 0;
    std::uint32_t startLatency = 0;
    std::uint64_t holdOffCount = 0;
    std::uint64_t recordLength = 0;
    std::int32_t preSampleCount = 0;
    std::uint32_t timeOutCode = 0;  // samples; stream mode sends none
    std::uint16_t usbVersion = 0;   // binary-coded, 0x0200 for 2.00
    TriggerLevelsRN4 trigger;
};

// Multi-byte fields little-endian.
std::array<std::uint8_t, kSetUpPacketSizeRN4> setUpPacketRN4(const SetUpRN4& setUp);

}  // namespace Marlix
