#pragma once
// What a VK8 measurement start writes besides the chips: its lengths, the 112-byte set-up block the
// FPGA reads the measurement from, and the start command that follows it.
#include <array>
#include <cstdint>
#include <span>

#include "hardware/oscilloscopesettings.h"
#include "models/vk8/phasesvk8.h"
#include "models/vk8/triggerblockvk8.h"

namespace Marlix {

constexpr std::uint16_t kSetUpBlockRegisterVK8 = 20;
constexpr double kConnectionTestFrequencyVK8 = 2e6;
constexpr std::uint64_t kConnectionTestLengthVK8 = 75000;
constexpr std::uint8_t kMeasureFlagsBlockVK8 = 1;
constexpr std::uint8_t kMeasureFlagsLongWaitVK8 = 3;
constexpr std::uint8_t kMeasureFlagsStreamVK8 = 4;

struct CountsVK8 {
    std::uint64_t recordLength = 0;
    std::uint64_t preSamples = 0;
    std::uint64_t holdOff = 0;
    std::int64_t delaySamples = 0;
};

// A connection test's record of fixed length without pre-samples, hold-off or delay.
CountsVK8 countsVK8(const OscilloscopeSettings& settings, double sampleFrequency);

// The sample format's code: 0 for 8 bits, 3 for 12, 6 for 14 and 14 for 16 bits (mode 5).
std::uint8_t resolutionCodeVK8(std::uint32_t mode, std::uint8_t resolution);

// 8 samples per granule for one channel, 4 for two, 2 for more.
std::uint32_t granularityVK8(std::size_t activeChannels);

std::uint8_t measureFlagsVK8(const OscilloscopeSettings& settings, bool armed, double sampleFrequency,
                             std::uint64_t recordLength);

struct SetUpBlockRequestVK8 {
    bool stream = false;
    std::uint32_t transferSamples = 0;  // stream mode
    std::uint8_t resolutionCode = 0;
    std::uint8_t measureFlags = 0;
    std::uint8_t triggerOutputs = 0;
    std::uint8_t triggerInputs = 0;
    bool combiSync = false;
    PhaseRoutingVK8 routing;
    CountsVK8 counts;
    TriggerSetUpRequestVK8 trigger;  // its active channels are the block's
};

// Throws what writeTriggerSetUpVK8 throws.
SetUpBlockVK8 setUpBlockVK8(const SetUpBlockRequestVK8& request);

constexpr std::size_t kStartCommandSizeVK8 = 32;
// The FPGA writes that start what the block describes, packed and zero-filled.
std::array<std::uint8_t, kStartCommandSizeVK8> startCommandVK8(bool stream, bool combined, bool master);
// The FPGA writes that hand the read-out's memory words to the bulk pipe, packed and zero-filled.
std::array<std::uint8_t, kStartCommandSizeVK8> readOutCommandVK8();

}  // namespace Marlix
