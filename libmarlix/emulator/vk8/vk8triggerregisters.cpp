/*
 * Turns a trigger found at a sample number into the register bytes that report it. The encoder
 * splits the sample into a whole granule, which gives the address and the stamp, and the samples
 * left over, which set a channel or latency bit or go unreported. For an external trigger it first
 * takes off the input path's latency, worked out from the converter mode, the decimation and the
 * number of active channels. Nothing is kept between calls.
 */
#include "emulator/vk8/vk8triggerregisters.h"

#include <algorithm>
#include <cmath>

namespace Marlix::Emulator {
namespace {

constexpr uint64_t kVk8PipelineGranules = 8;
// The stamp counter runs modulo 65535, as the VK7's does: a chain compares the stamps of both.
constexpr uint64_t kVk8StampPeriod = 65535;
constexpr uint64_t kVk8TimeOutGranules = 5;
constexpr uint16_t kVk8AddressRegister = 9;
constexpr uint16_t kVk8SourceRegister = 13;
constexpr uint16_t kVk8SourceFlagsRegister = 14;
constexpr uint16_t kVk8StampRegister = 15;
constexpr std::array<uint16_t, 2> kVk8LatencyRegisters{24, 25};
constexpr uint8_t kVk8ForcedFlag = 0x01;
constexpr uint8_t kVk8TimeOutFlag = 0x02;
constexpr uint8_t kVk8CombinationFlag = 0x04;
constexpr std::array<uint8_t, 2> kVk8ExternalFlags{0x08, 0x10};

uint32_t activeCountOf(const Vk8TriggerLayout& layout) {
    return static_cast<uint32_t>(std::count(layout.active.begin(), layout.active.end(), true));
}

// The input path's fixed delay in converter clocks and what of the decimation it is counted in, by
// mode and by one, two or more active channels.
struct PathDelay {
    double clocks;
    double share;
};

PathDelay pathDelay(uint32_t mode, uint32_t activeCount, uint32_t totalDecimation) {
    const std::size_t column = activeCount <= 1 ? 0 : activeCount == 2 ? 1 : 2;
    static const std::array<std::array<PathDelay, 3>, 6> kDelays{{
        {{{127, 1}, {127, 1}, {127, 1}}},
        {{{63, 2}, {63, 1}, {63, 1}}},
        {{{36, 4}, {32, 2}, {32, 1}}},
        {{{124, 1}, {124, 1}, {124, 1}}},
        {{{62, 2}, {62, 1}, {62, 1}}},
        {{{17, 8}, {17, 4}, {15, 2}}},
    }};
    if (mode >= kDelays.size())
        return {0, 1};
    PathDelay delay = kDelays[mode][column];
    if (mode == 2 && column == 1 && totalDecimation == 4)
        delay.clocks = 36;
    return delay;
}

}  // namespace

// No active channel counts as one, so the result is never 0 and can be divided by.
uint32_t vk8Granularity(uint32_t activeCount) {
    return activeCount <= 1 ? 8 : activeCount == 2 ? 4 : 2;
}

uint32_t vk8ExternalLatency(const Vk8TriggerLayout& layout) {
    const uint32_t n = activeCountOf(layout);
    const double fixed = n <= 1 ? 48 : n == 2 ? 24 : 12;
    const PathDelay delay = pathDelay(layout.mode, n, layout.totalDecimation);
    const double clocksPerSample =
        static_cast<double>(layout.totalDecimation) * layout.smallestPhase / delay.share;
    // Without a phase of converter clocks the path adds nothing beyond its fixed samples.
    if (clocksPerSample <= 0.0)
        return static_cast<uint32_t>(fixed);
    const double samples = delay.clocks / clocksPerSample;
    // The rounding turns at 10 clocks a sample. One channel in mode 1 at 2 clocks a sample gives
    // 63 / 2 = 31.5, rounded up to 32; in mode 0 at 10 clocks it gives 12.7, rounded down to 12.
    // With the 48 fixed samples the latencies are 80 and 60.
    const double whole = clocksPerSample >= 10 ? std::floor(samples) : std::ceil(samples);
    return static_cast<uint32_t>(std::trunc(whole + fixed));
}

std::map<uint16_t, uint8_t> encodeVk8Trigger(const Vk8FoundTrigger& trigger, const Vk8TriggerLayout& layout) {
    const uint32_t n = activeCountOf(layout);
    const uint64_t g = vk8Granularity(n);
    uint64_t before = 0;  // samples from the reported granule's start to the trigger
    uint8_t channelBits = 0;
    uint8_t flags = 0;
    uint8_t latency = 0;
    // Each case must leave sample - before a multiple of g and not below 0, as the unsigned
    // division below relies on it.
    switch (trigger.source) {
        case Vk8FoundTrigger::Source::Channel: {
            before = trigger.sample % g;
            uint32_t group = 0;
            for (uint32_t c = 0; c < layout.active.size(); ++c) {
                if (!layout.active[c])
                    continue;
                // With two active channels the nibble goes by order among the active ones, not by
                // channel number: with channels 1 and 3 active, channel 3 firing at sample 6 sets
                // bit 4 + 6 % 4 = 6.
                const uint32_t shift = n <= 1 ? 0 : n == 2 ? 4 * group : 2 * c;
                if ((trigger.channels >> c & 1U) != 0)
                    channelBits = static_cast<uint8_t>(channelBits | 1U << (shift + before));
                ++group;
            }
            break;
        }
        case Vk8FoundTrigger::Source::TimedOut:
            // Sample 100 with granules of 8 gives 5 * 8 + 4 = 44, so granule 7 is reported, five
            // before the trigger's own 12. A trigger too early for that reports granule 0.
            before = std::min(trigger.sample, kVk8TimeOutGranules * g + trigger.sample % g);
            flags = kVk8TimeOutFlag;
            break;
        case Vk8FoundTrigger::Source::Forced:
            before = trigger.sample % g;
            flags = kVk8ForcedFlag;
            break;
        case Vk8FoundTrigger::Source::Combination:
            before = trigger.sample % g;
            flags = kVk8CombinationFlag;
            break;
        case Vk8FoundTrigger::Source::External: {
            // With a latency of 175 and granules of 8, sample 1000 leaves 825, so bit 1 is set,
            // before is 176 and the granule is 103.
            const uint64_t fixed = std::min<uint64_t>(trigger.sample, vk8ExternalLatency(layout));
            const uint64_t bit = (trigger.sample - fixed) % g;
            before = fixed + bit;
            latency = static_cast<uint8_t>(1U << bit);
            flags = kVk8ExternalFlags.at(trigger.input & 1);
            break;
        }
    }
    // A memory smaller than one granule counts as one, which keeps the modulo below from dividing
    // by zero.
    const uint64_t granules = std::max<uint64_t>(layout.memorySamples / g, 1);
    const uint64_t granule = (trigger.sample - before) / g;
    // The pipeline's granules are added after the wrap, so the address can run past the memory's
    // last granule.
    const auto address = static_cast<uint32_t>(granule % granules + kVk8PipelineGranules);
    const auto stamp = static_cast<uint16_t>((granule + kVk8PipelineGranules) * g % kVk8StampPeriod);
    std::map<uint16_t, uint8_t> bytes;
    for (uint16_t i = 0; i < 4; ++i)
        bytes[static_cast<uint16_t>(kVk8AddressRegister + i)] = static_cast<uint8_t>(address >> (8 * i));
    bytes[kVk8SourceRegister] = channelBits;
    bytes[kVk8SourceFlagsRegister] = flags;
    bytes[kVk8StampRegister] = static_cast<uint8_t>(stamp);
    bytes[kVk8StampRegister + 1] = static_cast<uint8_t>(stamp >> 8);
    // Both latency registers are in the map whatever the source, with 0 for an input that did not
    // fire.
    for (std::size_t input = 0; input < kVk8LatencyRegisters.size(); ++input)
        bytes[kVk8LatencyRegisters[input]] =
            trigger.source == Vk8FoundTrigger::Source::External && (trigger.input & 1) == static_cast<int>(input) ? latency : 0;
    return bytes;
}

}  // namespace Marlix::Emulator
