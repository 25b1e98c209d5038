/*
 * Turns one segment's raw trigger registers into a record of where and when the trigger fell and
 * what caused it. measurementRecordVK7 first derives position, time and stamp in samples from the
 * granule counts, then lets one trigger source correct them, and reduces them to the record's
 * field widths last. Input sources take their shift from triggerInputLatencyVK7, channel triggers
 * from the phase bits and a fixed delay. moveTriggerPositionVK7 works on a finished record and
 * needs the same per-channel memory size that the position was reduced by.
 */
#include "models/vk7/measurementrecordvk7.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>

namespace Marlix {

namespace {

// Trigger-input latency by clock mode, and the phase corrections by the register's phase bits.
constexpr std::array<std::int64_t, 4> kLatencyA{132, 66, 33, 64};
constexpr std::array<std::int64_t, 4> kLatencyB{32, 16, 16, 16};
// The highest phase value stands for one sample earlier, so 3 gives -1 here and 7 gives -1 in the
// table of eight.
constexpr std::array<std::int64_t, 4> kPhase3{0, 1, 2, -1};
constexpr std::array<std::int64_t, 8> kPhase7{0, 1, 2, 3, 4, 5, 6, -1};

// The noreturn attribute lets inputCorrection end its default case without returning a value.
[[noreturn]] void shouldNotHappen() { throw std::runtime_error("Should not happen!"); }

std::int64_t generatorMode3Single(std::uint32_t d) {
    switch (d) {
        case 2: return 5;
        case 4: return 10;
        case 8: return 13;
        case 10: return 14;
        // Small dividers without a case of their own, such as 1, get 15 here, while extMode3Single
        // gives them the same value as dividers above 40.
        default: return d <= 40 ? 15 : 16;
    }
}

std::int64_t generatorMode3Dual(std::uint32_t d) {
    switch (d) {
        case 2: return -11;
        case 4: return -6;
        case 8: return -3;
        default:
            // Dividers 10 to 19 give -2 and 20 to 100 give -1; what is left, such as 1 or 200,
            // gets 0.
            if (d >= 10 && d <= 19)
                return -2;
            return d >= 20 && d <= 100 ? -1 : 0;
    }
}

std::int64_t extMode3Single(std::uint32_t d) {
    switch (d) {
        case 2: return 4;
        case 4: return 9;
        case 8: return 11;
        default: return d >= 10 && d <= 40 ? 12 : 13;
    }
}

std::int64_t extMode3Dual(std::uint32_t d) {
    switch (d) {
        case 2: return -12;
        case 4: return -7;
        case 8: return -5;
        default: return d >= 10 && d <= 40 ? -4 : -3;
    }
}

// Where the input's edge meets the sample clock differs by clock mode, divider and layout.
std::int64_t inputCorrection(bool generator, std::uint32_t clockMode, bool single, std::uint32_t d,
                             std::uint8_t x) {
    switch (clockMode) {
        case 0:
            if (!single)
                shouldNotHappen();
            return generator ? 15 : 12;
        case 1:
            // At divider 5 the phase bits count and the generator and EXT inputs share one
            // correction; at divider 1 it is the other way round. Other dividers need no
            // correction in this clock mode.
            if (d == 5)
                return single ? kPhase7[x & 7] + 18 : kPhase3[x & 3] + 2;
            if (d != 1)
                return 0;
            if (single)
                return generator ? 21 : 20;
            return generator ? 7 : 5;
        case 3:
            if (single)
                return kPhase7[x & 7] + (generator ? generatorMode3Single(d) : extMode3Single(d));
            return kPhase3[x & 3] + (generator ? generatorMode3Dual(d) : extMode3Dual(d));
        default:
            shouldNotHappen();
    }
}

// The converter phase that saw the trigger first, among count bits from the first.
std::optional<std::uint32_t> lowestPhase(std::uint8_t phases, std::uint32_t first, std::uint32_t count) {
    // The result is relative to first, and the search ends at bit 7 whatever count says. With
    // phases 0x60, first 4 and count 4, bit 5 is the lowest one set and the result is 1.
    for (std::uint32_t i = 0; i < count && first + i < 8; ++i) {
        if (((phases >> (first + i)) & 1U) != 0)
            return i;
    }
    return std::nullopt;
}

// The channel comparators' delay behind the sample stream.
std::int64_t channelDelay(const AcquisitionLayoutVK7& layout, std::uint32_t g) {
    switch (layout.clockMode) {
        case 1:
            // The 8 equals the granule of single-channel interleave, so within this clock mode
            // only two-channel operation at divider 1 goes without a delay.
            if (layout.clockDivider == 1)
                return layout.singleChannelInterleave ? 8 : 0;
            return g;
        case 3:
            return g;
        default:
            return 0;
    }
}

// Running values in samples, kept signed and wide because the corrections can take them below zero
// before the record's unsigned fields are filled.
struct Corrected {
    std::int64_t position;
    std::int64_t time;
    std::int64_t stamp;
};

// With two channels enabled, bits 0 to 3 belong to the first and bits 4 to 7 to the second, and
// the smaller phase moves the trigger. For phases 0x42 these are 1 and 2, so the trigger moves by
// 1 sample plus the channel delay.
void correctForChannel(const SegmentRegistersVK7& registers, const AcquisitionLayoutVK7& layout,
                       std::uint32_t g, Corrected& at, MeasurementRecord& record) {
    std::optional<std::uint32_t> phase = lowestPhase(registers.channelPhases, 0, g);
    if (phase)
        record.channelTriggered[layout.channelEnabled[0] ? 0 : 1] = 1;
    if (layout.channelEnabled[0] && layout.channelEnabled[1]) {
        if (const auto second = lowestPhase(registers.channelPhases, 4, g)) {
            record.channelTriggered[1] = 1;
            if (!phase || *second < *phase) {
                record.channelTriggered[0] = 0;
                phase = second;
            }
        }
    }
    // The address counts whole granules; the phase is the sample within the granule that met the
    // condition first, and the record's trigger point is that sample, as it is for a trigger input.
    if (phase) {
        at.time += *phase;
        at.stamp += *phase;
        at.position += *phase;
    }
    const std::int64_t delay = channelDelay(layout, g);
    at.time += delay;
    at.stamp += delay;
    at.position += delay;
}

void correctForInput(TriggerInputGroupVK7 group, std::uint8_t inputRegister, const AcquisitionLayoutVK7& layout,
                     Corrected& at, MeasurementRecord& record) {
    // The three inputs of a group must stay adjacent in TriggerInputIndexVK7 and in the order of
    // register bits 3 to 5, because the loop only adds i to the first index.
    const std::size_t first = group == TriggerInputGroupVK7::Ext ? kExt1VK7 : kGeneratorStartVK7;
    for (std::size_t i = 0; i < 3; ++i)
        record.triggerInputTriggered[first + i] = (inputRegister >> (3 + i)) & 1U;
    const std::int64_t latency = triggerInputLatencyVK7(group, layout.clockMode, layout.singleChannelInterleave,
                                                        layout.clockDivider, inputRegister);
    // Unlike a channel trigger, an input's latency leaves at.time alone.
    at.stamp += latency;
    at.position += latency;
}

// The % operator keeps the sign of value, so -5 in a memory of 1000 leaves -5 and becomes 995. A
// size of 0 would divide by zero and gives 0 instead.
std::int64_t positiveModulo(std::int64_t value, std::int64_t size) {
    if (size <= 0)
        return 0;
    const std::int64_t rest = value % size;
    return rest < 0 ? rest + size : rest;
}

}  // namespace

std::uint32_t sampleGranularityVK7(bool singleChannelInterleave) { return singleChannelInterleave ? 8 : 4; }

std::uint64_t sampleMemorySizeVK7(std::uint32_t memoryLength, bool singleChannelInterleave) {
    return singleChannelInterleave ? memoryLength : memoryLength / 2;
}

std::int64_t triggerInputLatencyVK7(TriggerInputGroupVK7 group, std::uint32_t clockMode,
                                    bool singleChannelInterleave, std::uint32_t clockDivider,
                                    std::uint8_t phaseRegister) {
    if (clockDivider == 0)
        shouldNotHappen();
    // This must run before the tables are indexed: it throws for clock modes other than 0, 1 and
    // 3, which keeps clockMode within their four entries. For EXT in mode 3 with two channels,
    // divider 4 and phase 2, the correction is 2 - 7 = -5, and the latency is 64 / 4 + 16 - 5 =
    // 27.
    const std::int64_t correction = inputCorrection(group == TriggerInputGroupVK7::Generator, clockMode,
                                                    singleChannelInterleave, clockDivider, phaseRegister);
    const auto rounded = static_cast<std::int64_t>(
        std::lround(static_cast<double>(kLatencyA[clockMode]) / static_cast<double>(clockDivider)));
    return rounded + kLatencyB[clockMode] + correction;
}

MeasurementRecord measurementRecordVK7(const SegmentRegistersVK7& registers, const AcquisitionLayoutVK7& layout) {
    const std::uint32_t g = sampleGranularityVK7(layout.singleChannelInterleave);
    const std::int64_t eighth = layout.memoryLength / 8;
    const bool byChannel = registers.channelPhases != 0;

    // The address counts down from the end of the memory; the channel comparators register their
    // trigger two granules late.
    std::int64_t offset = eighth - static_cast<std::int64_t>(registers.triggerAddress & 0xFFFFFFU) - (byChannel ? 7 : 5);
    // An eighth of the length times g is one whole per-channel memory. For lengths divisible by 8
    // the wrap bit therefore leaves triggerPosition unchanged and shows only in the valid
    // pre-sample count.
    if ((registers.triggerAddress & (1U << 24)) != 0)
        offset += eighth;
    Corrected at{offset * g + static_cast<std::int64_t>(layout.triggerOffset),
                 static_cast<std::int64_t>(registers.triggerGranules) * g,
                 static_cast<std::int64_t>(registers.stamp) - (byChannel ? 2 * std::int64_t{g} : 0)};

    MeasurementRecord record;
    if (layout.ignoreHoldOff) {
        const std::uint8_t generatorFired = (registers.generatorInputs >> 3) & 7U;
        const std::uint8_t extFired = (registers.extInputs >> 3) & 7U;
        // The first source that fired makes the correction and the rest are passed over, so EXT
        // flags stay 0 when a generator input fired as well.
        if (byChannel) {
            correctForChannel(registers, layout, g, at, record);
        } else if (generatorFired != 0) {
            correctForInput(TriggerInputGroupVK7::Generator, registers.generatorInputs, layout, at, record);
        } else if (extFired != 0) {
            correctForInput(TriggerInputGroupVK7::Ext, registers.extInputs, layout, at, record);
        } else if ((registers.specialSources & 3U) != 0) {
            at.stamp += g;
            at.position += g;
        }
    }

    const std::uint64_t bound = layout.ignoreHoldOff ? layout.preSampleCount : layout.holdOffCount;
    // The bound only switches the count on and does not cap it. The count needs the position
    // before the modulo below, which drops whole turns of the memory.
    record.validPreSampleCount = bound == 0 ? 0 : static_cast<std::uint32_t>(at.position - layout.startLatency);
    record.triggerPosition = static_cast<std::uint32_t>(positiveModulo(
        at.position, static_cast<std::int64_t>(sampleMemorySizeVK7(layout.memoryLength, layout.singleChannelInterleave))));
    record.triggerTime = static_cast<std::uint32_t>(at.time);
    // The stamp wraps at 16 bits: if the corrections leave -5, 65531 is stored.
    record.triggerStamp = static_cast<std::uint16_t>(at.stamp);
    record.forceTriggered = registers.specialSources & 1U;
    record.timeOutTriggered = (registers.specialSources >> 1) & 1U;
    record.combiTriggered = layout.combiMode ? (registers.specialSources >> 2) & 1U : 0;
    return record;
}

void moveTriggerPositionVK7(MeasurementRecord& record, std::uint64_t position, std::uint64_t memorySize) {
    const auto size = static_cast<std::int64_t>(memorySize);
    std::int64_t delta = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(record.triggerPosition);
    // In a memory of 1000 samples, a move from 10 to 990 is first +980 and becomes -20, so 20
    // valid pre-samples are lost instead of 980 gained. One turn is enough only while both
    // positions lie inside the memory.
    if (std::llabs(delta) > size / 2)
        delta += delta > 0 ? -size : size;
    const std::int64_t valid = static_cast<std::int64_t>(record.validPreSampleCount) + delta;
    record.validPreSampleCount = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(valid, 0, std::numeric_limits<std::uint32_t>::max()));
    record.triggerPosition = static_cast<std::uint32_t>(position);
}

}  // namespace Marlix
