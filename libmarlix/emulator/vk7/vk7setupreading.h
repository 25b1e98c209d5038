#pragma once
// The VK7 reads a measurement set-up from the 63-byte packet of command 0x05 together with the
// FPGA registers written before it, the mode its clock chip locked in and the front-end bytes.
// The reading is what the instrument would run; anything it cannot take is refused with a reason.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "emulator/measuringinstrument.h"
#include "emulator/vk7/vk7clockchip.h"
#include "emulator/vk7/vk7wordchip.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk7SetUpPacketSize = 63;

struct Vk7SetUpInputs {
    std::span<const uint8_t> packet;
    const std::map<uint16_t, uint8_t>* registers = nullptr;  // FPGA bytes as written; missing read 0
    std::optional<Vk7ClockLock> clock;
    std::array<uint8_t, 2> frontEndBytes{};
};

struct Vk7TriggerBlock {
    uint8_t control = 0;
    int kind = -1;  // 0..8; -1 when the channel does not trigger
    std::array<uint16_t, 4> thresholds{};
    uint32_t timeSamples = 0;
    uint8_t conditionCode = 0;  // register 0x6F or 0x70
};

struct Vk7ChannelReading {
    bool enabled = false;
    Vk7FrontEndState frontEnd;
    Vk7TriggerBlock trigger;
};

struct Vk7SetUpReading {
    Measurement measurement;
    int clockMode = 0;
    uint32_t divider = 0;  // base-clock periods per sample
    uint32_t interleaveCount = 0;
    bool singleChannelInterleave = false;
    uint32_t granule = 0;  // samples per memory granule
    int resolutionBits = 0;  // what the converter delivers
    std::array<Vk7ChannelReading, 2> channels;
    uint32_t preTriggerGranules = 0;
    uint32_t postTriggerGranules = 0;
    uint64_t memoryLength = 0;  // samples per channel
    uint16_t segments = 0;
    uint8_t triggerSources = 0;  // packet byte 18
    uint8_t triggerInputs = 0;   // register 0x44
    uint8_t triggerInputsOfKind0 = 0;  // register 0x45
    uint32_t timeOutGranules = 0;  // 0x80000000: wait for ever
    bool combiMember = false;
    bool combiMaster = false;  // byte 1 bit 5
    bool triggerEvent = false;  // byte 1 bit 1: event 6 at the trigger
    bool ohmConnectionTest = false;  // byte 1 bit 6
};

// Nothing, with `error` set, when the instrument could not run the set-up.
std::optional<Vk7SetUpReading> readVk7SetUp(const Vk7SetUpInputs& inputs, std::string& error);

}  // namespace Marlix::Emulator
