/*
 * Turns the sample at which a trigger was found into the register bytes the reader will decode.
 * encodeVk7Trigger first settles phase, delay and time by the trigger's source, with the latency
 * helpers giving the delays, then folds the position into the segment's memory and derives the
 * address. It keeps no state between calls. The position it returns is worked back from the
 * address, so it is what the reader gets, which can lie below the true sample where no phase is
 * reported.
 */
#include "emulator/vk7/vk7triggerregisters.h"

#include <array>
#include <cmath>

namespace Marlix::Emulator {
namespace {

// The trigger inputs' latency in base-clock periods and samples, by clock mode, and the sample
// each reported phase stands for.
constexpr std::array<int, 4> kInputClocks = {132, 66, 33, 64};
constexpr std::array<int, 4> kInputSamples = {32, 16, 16, 16};
constexpr std::array<int, 4> kPhase3 = {0, 1, 2, -1};
constexpr std::array<int, 8> kPhase7 = {0, 1, 2, 3, 4, 5, 6, -1};

// Granules the address register runs ahead of the trigger on each path.
constexpr int64_t kChannelLead = 7;
constexpr int64_t kOtherLead = 5;

// C++ division rounds towards zero, but a trigger earlier than its delay needs rounding down: -3
// by 4 gives -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct InputLatency {
    int64_t fixed = 0;
    int phaseCount = 0;  // 0: the input reports no phase; else 4 or 8 phases
};

// The mode indexes tables of four and the divider must not be zero. Mode 2, divider 4, two
// channels, external input: 33 / 4 rounds to 8, plus 16 samples, minus 7, gives 17 with four
// phases.
InputLatency inputLatency(bool generator, int mode, uint32_t d, bool single) {
    const int64_t base = std::llround(kInputClocks[mode] / static_cast<double>(d)) + kInputSamples[mode];
    if (mode == 0)
        return {base + (generator ? 15 : 12), 0};
    if (mode == 1 && d != 5) {
        if (d != 1)
            return {base, 0};
        return {base + (single ? (generator ? 21 : 20) : (generator ? 7 : 5)), 0};
    }
    if (mode == 1)
        return single ? InputLatency{base + 18, 8} : InputLatency{base + 2, 4};
    if (single) {
        int64_t extra = 0;
        if (generator)
            extra = d == 2 ? 5 : d == 4 ? 10 : d == 8 ? 13 : d == 10 ? 14 : d <= 40 ? 15 : 16;
        else
            extra = d == 2 ? 4 : d == 4 ? 9 : d == 8 ? 11 : (d >= 10 && d <= 40) ? 12 : 13;
        return {base + extra, 8};
    }
    int64_t extra = 0;
    if (generator)
        extra = d == 2 ? -11 : d == 4 ? -6 : d == 8 ? -3 : (d >= 10 && d <= 19) ? -2 : (d >= 20 && d <= 100) ? -1 : 0;
    else
        extra = d == 2 ? -12 : d == 4 ? -7 : d == 8 ? -5 : (d >= 10 && d <= 40) ? -4 : -3;
    return {base + extra, 4};
}

int64_t channelLatency(const Vk7TriggerLayout& layout) {
    const int64_t g = layout.granule;
    if (layout.clockMode == 0)
        return 0;
    if (layout.clockMode == 1 && layout.divider == 1)
        return layout.singleChannelInterleave ? 8 : 0;
    return g;
}

// Lowest byte at the lowest address; negative values arrive here already wrapped to unsigned.
void put(std::map<uint16_t, uint8_t>& bytes, uint16_t address, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[static_cast<uint16_t>(address + i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

Vk7SegmentRegisters encodeVk7Trigger(const Vk7FoundTrigger& trigger, const Vk7TriggerLayout& layout,
                                     uint64_t stampBase) {
    // A memory length of 8000 with a granule of 4 gives 1000 granules, a slice of 4000 samples.
    const auto g = static_cast<int64_t>(layout.granule);
    const auto granules = static_cast<int64_t>(layout.memoryLength / 8);  // per channel, both layouts
    const int64_t slice = granules * g;
    const auto u = static_cast<int64_t>(trigger.sample);

    uint8_t phases = 0;
    uint8_t external = 0;
    uint8_t generator = 0;
    uint8_t state = 0;
    int64_t lead = kOtherLead;
    int64_t delay = 0;  // what the reader adds to the address's samples
    int64_t position = u;
    int64_t time = 0;
    int64_t stampDelay = 0;
    switch (trigger.source) {
        case Vk7TriggerSource::Channel: {
            // The address tells only the granule, so the phase bit carries the rest: sample 1003
            // with a granule of 4 gives position 1000 and phase 3, which is 0x08 for channel 0, or
            // 0x80 for channel 1 when two channels measure.
            const int64_t phase = u % g;
            position = u - phase;
            delay = channelLatency(layout);
            lead = kChannelLead;
            if (layout.singleChannelInterleave || layout.oneChannel || (trigger.channel0 && !trigger.channel1)) {
                phases = static_cast<uint8_t>(1u << phase);
            } else {
                phases = static_cast<uint8_t>((trigger.channel0 ? 1u << phase : 0u) | (trigger.channel1 ? 0x10u << phase : 0u));
            }
            time = (position - delay) / g;
            stampDelay = delay - 2 * g;
            break;
        }
        case Vk7TriggerSource::Generator:
        case Vk7TriggerSource::External: {
            const bool fromGenerator = trigger.source == Vk7TriggerSource::Generator;
            const InputLatency latency =
                inputLatency(fromGenerator, layout.clockMode, layout.divider, layout.singleChannelInterleave);
            int x = 0;
            // Looks for the phase that brings the delay into step with the granule. With a fixed
            // latency of 17, a granule of 4 and sample 1003, the remainder of 986 is 2, so phase 2
            // is reported and the delay is 19. The last phase stands for -1, which covers the
            // remaining remainder. Without phases x stays 0.
            for (int p = 0; p < latency.phaseCount; ++p) {
                const int value = latency.phaseCount == 8 ? kPhase7[p] : kPhase3[p];
                if (((u - latency.fixed - value) % g + g) % g == 0) {
                    x = p;
                    break;
                }
            }
            delay = latency.fixed + (latency.phaseCount == 8 ? kPhase7[x] : latency.phaseCount == 4 ? kPhase3[x] : 0);
            const auto flags = static_cast<uint8_t>(1u << (3 + trigger.input) | x);
            (fromGenerator ? generator : external) = flags;
            time = u / g;
            stampDelay = delay;
            break;
        }
        case Vk7TriggerSource::Combination:
            // Another member's trigger comes in without a pipeline of its own to take off.
            position = u - u % g;
            state = 4;
            time = position / g;
            break;
        case Vk7TriggerSource::Forced:
        case Vk7TriggerSource::TimedOut:
            position = u - u % g;
            delay = g;
            state = trigger.source == Vk7TriggerSource::Forced ? 1 : 2;
            time = position / g;
            stampDelay = g;
            break;
    }

    // Once the memory has been filled round, the position lies one round on.
    int64_t reported = position >= slice ? position % slice + slice : position;
    int64_t off = floorDiv(reported - delay, g);
    // Beyond this bound the address below would turn negative, so one memory round is taken off.
    if (off > 2 * granules - lead)
        off -= granules;
    // The address counts down to 0 and starts again at the top. With 1000 granules and a lead of
    // 7, offset 993 gives address 0 and offset 994 gives 999 with the round bit set.
    const bool round = off > granules - lead;
    const int64_t address = (round ? 2 * granules : granules) - lead - off;
    reported = off * g + delay;

    Vk7SegmentRegisters registers;
    registers.position = static_cast<uint64_t>(reported);
    constexpr uint64_t kStampPeriod = 65535;
    // Takes the position before folding, as the stamp goes on counting however often the memory is
    // filled.
    registers.stamp = static_cast<uint16_t>((stampBase + static_cast<uint64_t>(position)) % kStampPeriod);
    auto& bytes = registers.bytes;
    put(bytes, 1, phases, 1);
    put(bytes, 2, static_cast<uint64_t>(address & 0xFFFFFF) | (round ? 1u << 24 : 0u), 4);
    put(bytes, 9, external, 1);
    put(bytes, 12, static_cast<uint64_t>(time), 4);
    put(bytes, 16, generator, 1);
    put(bytes, 20, state, 1);
    put(bytes, 22, static_cast<uint16_t>(registers.stamp - stampDelay), 2);
    return registers;
}

}  // namespace Marlix::Emulator
