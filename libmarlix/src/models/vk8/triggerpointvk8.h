#pragma once
// Where a VK8 block measurement triggered, from what the FPGA reports: the trigger source bytes of
// register 13 turned into the flags of the last trigger, and at data ready the trigger address and
// stamp with the correction for the source's latency.
#include <array>
#include <cstdint>
#include <span>

namespace Marlix {

struct TriggerFlagsVK8 {
    std::array<bool, 4> channels{};
    bool forced = false;
    bool timeOut = false;
    bool combined = false;
    std::array<bool, 2> inputs{};  // EXT 1, EXT 2
};

// The enabled channels in index order.
TriggerFlagsVK8 triggerFlagsVK8(std::uint8_t channelBits, std::uint8_t flags, std::span<const std::uint32_t> active);

struct TriggerCorrectionRequestVK8 {
    std::uint8_t channelBits = 0;  // register 13, byte 0
    TriggerFlagsVK8 flags;
    std::uint32_t activeCount = 0;
    std::uint32_t mode = 0;  // of the converter
    std::uint32_t totalDecimation = 1;
    std::uint32_t smallestPhaseCount = 0;
    std::uint8_t latency = 0;       // of the EXT input that triggered
    std::int32_t inputKind = 0;     // of that input: 0 counts the highest latency bit, else the lowest
};

// Samples to add to the raw stamp and address.
std::int64_t triggerCorrectionVK8(const TriggerCorrectionRequestVK8& request);

struct TriggerPointVK8 {
    std::uint16_t stamp = 0;
    std::uint32_t address = 0;
};

// From register 9 (the address in memory units) and register 15 (the stamp).
TriggerPointVK8 triggerPointVK8(std::uint32_t addressRegister, std::uint16_t stampRegister, std::uint32_t activeCount,
                                std::int64_t correction, std::int64_t delaySamples);

}  // namespace Marlix
