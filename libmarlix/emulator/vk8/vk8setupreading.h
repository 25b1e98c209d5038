#pragma once
// The emulated VK8 reads a measurement from the 112-byte set-up block written to FPGA register 20,
// together with what its clock chip, converter and channel units were set to: stream or block, the
// active channels and the converter lanes that feed each, the sample frequency (the converter clock
// divided by the decimation of bytes 16 to 21), the resolution, each channel's front end, the
// lengths in granules, the time-out, the four trigger records and the external trigger lines.
// What the instrument could not run is refused with a reason.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/vk8/vk8analoguemodel.h"
#include "emulator/vk8/vk8converter.h"
#include "emulator/vk8/vk8units.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk8SetUpBlockSize = 112;

struct Vk8SetUpInputs {
    std::span<const uint8_t> block;
    std::optional<double> converterClock;  // nothing while the clock chip gives none
    std::optional<Vk8ConverterMode> converterMode;
    std::array<uint16_t, 2> inputSelects{};
    std::array<Vk8FrontEnd, kVk8Channels> frontEnds{};
    bool combinationMember = false;  // register 132: the library made it a combination's member
};

enum class Vk8Coupling { DC, AC, Resistance };

struct Vk8ChannelReading {
    bool enabled = false;
    // The converter's lanes (cores) that sample the channel.
    std::vector<uint32_t> lanes;
    std::optional<double> rangeVolts;  // full scale; nothing for the synchronisation input
    std::optional<uint32_t> rangeIndex;  // of kVk8RangeVolts, with rangeVolts
    double bandwidthHertz = 0.0;
    uint32_t bandwidthIndex = 0;  // of the calibration's four limits
    Vk8Coupling coupling = Vk8Coupling::DC;
    uint16_t offset = 0;
    // Resistance drive: the range set (0 or 1) and whether it runs against safe ground.
    std::optional<uint32_t> ohmSubRange;
    bool ohmSafeGround = false;
};

enum class Vk8TriggerShape { None, Rising, Falling, AnyEdge, Window, TimeQualified };

struct Vk8TriggerRecord {
    Vk8TriggerShape shape = Vk8TriggerShape::None;
    std::array<uint16_t, 4> codes{};
    // Edges: the code the input must first pass to arm (below it rising, above it falling) and the
    // code it then crosses. Windows: their bounds. Time-qualified records never trigger here.
    uint16_t armCode = 0;
    uint16_t triggerCode = 0;
    bool inside = false;  // windows: triggering inside rather than outside
};

struct Vk8SetUpReading {
    bool stream = false;
    uint32_t mode = 0;
    int resolutionBits = 0;
    uint32_t conversionsPerSample = 1;  // 16 at 16 bits, averaged and counted 4 times
    double converterClock = 0.0;
    double sampleFrequency = 0.0;
    uint32_t decimation = 1;  // converter clocks per sample, averaged over the phases
    uint32_t totalDecimation = 1;  // byte 20 + 1
    uint32_t smallestPhase = 1;    // the shortest of the four phases, 0 or more
    std::array<Vk8ChannelReading, kVk8Channels> channels{};
    uint32_t activeCount = 0;
    std::array<uint8_t, 8> slotCores{};  // the converter core each of the eight slots takes
    uint32_t granularity = 0;
    uint32_t transferSamples = 0;  // stream
    uint32_t postTriggerGranules = 0;
    uint32_t holdOffGranules = 0;
    bool timeOutInUse = false;
    uint32_t timeOutGranules = 0;
    std::array<Vk8TriggerRecord, 4> triggers{};
    uint8_t triggerInputs = 0;       // bits 0, 1: EXT 1, EXT 2
    uint8_t triggerInputsOfKind0 = 0;
    uint8_t triggerOutputs = 0;
    uint8_t triggerOutputsOfEvent4 = 0;
    bool combiSync = false;
};

// Nothing, with `error` set, when the instrument could not run the set-up.
std::optional<Vk8SetUpReading> readVk8SetUp(const Vk8SetUpInputs& inputs, std::string& error);

}  // namespace Marlix::Emulator
