#pragma once
// What the VK7 knows about one acquired segment, worked out from the trigger registers the FPGA
// holds for it. Pure arithmetic: the oscilloscope reads the registers and keeps the records.
#include <array>
#include <cstdint>

namespace Marlix {

// Trigger inputs in the order of the oscilloscope's trigger-input list.
enum TriggerInputIndexVK7 : std::size_t {
    kExt1VK7,
    kExt2VK7,
    kExt3VK7,
    kGeneratorStartVK7,
    kGeneratorStopVK7,
    kGeneratorNewPeriodVK7,
    kTriggerInputCountVK7
};

struct MeasurementRecord {
    std::uint32_t triggerPosition = 0;  // sample index in the per-channel memory
    std::uint32_t triggerTime = 0;      // samples
    std::uint32_t validPreSampleCount = 0;
    std::uint16_t triggerStamp = 0;
    std::array<std::uint8_t, 2> channelTriggered{};
    std::array<std::uint8_t, kTriggerInputCountVK7> triggerInputTriggered{};
    std::uint8_t timeOutTriggered = 0;
    std::uint8_t forceTriggered = 0;
    std::uint8_t combiTriggered = 0;
};

// The FPGA registers of the segment whose trigger is read next.
inline constexpr std::uint16_t kChannelPhaseRegisterVK7 = 1;
inline constexpr std::uint16_t kTriggerAddressRegisterVK7 = 2;
inline constexpr std::uint16_t kExtInputRegisterVK7 = 9;
inline constexpr std::uint16_t kTriggerTimeRegisterVK7 = 12;
inline constexpr std::uint16_t kGeneratorInputRegisterVK7 = 16;
inline constexpr std::uint16_t kSpecialSourceRegisterVK7 = 20;
// Its read moves the FPGA on to the next segment's registers.
inline constexpr std::uint16_t kStampRegisterVK7 = 22;

// FPGA registers 2, 12, 1, 9, 16, 20 and 22 of one segment.
struct SegmentRegistersVK7 {
    std::uint32_t triggerAddress = 0;  // 2: bits 0..23 in units of 8 samples, bit 24 wrapped
    std::uint32_t triggerGranules = 0;  // 12
    std::uint8_t channelPhases = 0;     // 1
    std::uint8_t extInputs = 0;         // 9: bits 3..5 EXT 1..3, bits 0..2 phase
    std::uint8_t generatorInputs = 0;   // 16: bits 3..5 start, stop, new period, bits 0..2 phase
    std::uint8_t specialSources = 0;    // 20: bit 0 forced, bit 1 time-out, bit 2 combination
    std::uint16_t stamp = 0;            // 22
};

// The measurement set-up the registers are read against.
struct AcquisitionLayoutVK7 {
    std::uint32_t memoryLength = 0;  // samples, both channels together
    bool singleChannelInterleave = false;
    std::uint32_t clockMode = 0;
    std::uint32_t clockDivider = 1;
    std::array<bool, 2> channelEnabled{};
    std::uint64_t triggerOffset = 0;
    bool ignoreHoldOff = false;  // a trigger was awaited
    std::uint64_t preSampleCount = 0;
    std::uint64_t holdOffCount = 0;
    std::uint32_t startLatency = 24;
    bool combiMode = false;
};

enum class TriggerInputGroupVK7 { Generator, Ext };

// Samples 4 with two channels, 8 with single-channel interleave: the unit of the trigger address.
std::uint32_t sampleGranularityVK7(bool singleChannelInterleave);
// Samples per channel in the memory.
std::uint64_t sampleMemorySizeVK7(std::uint32_t memoryLength, bool singleChannelInterleave);

// The latency of a trigger input in samples, with the register's phase bits. Throws
// std::runtime_error "Should not happen!" for a clock mode and layout without a correction.
std::int64_t triggerInputLatencyVK7(TriggerInputGroupVK7 group, std::uint32_t clockMode,
                                    bool singleChannelInterleave, std::uint32_t clockDivider,
                                    std::uint8_t phaseRegister);

// Throws as triggerInputLatencyVK7 for a trigger input that fired.
MeasurementRecord measurementRecordVK7(const SegmentRegistersVK7& registers, const AcquisitionLayoutVK7& layout);

// Moves the record's trigger to position, the shorter way round a memory of memorySize samples,
// and moves its valid pre-samples with it, never below 0.
void moveTriggerPositionVK7(MeasurementRecord& record, std::uint64_t position, std::uint64_t memorySize);

}  // namespace Marlix
