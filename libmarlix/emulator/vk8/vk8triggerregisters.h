#pragma once
// What the emulated VK8's FPGA reports of the trigger it found. Its pipeline runs 8 granules behind
// the memory: register 9 holds the granule of the trigger address plus 8, register 15 the stamp
// (the sample counter of the measurement, modulo 2^16) of that granule's first sample plus 8
// granules. The bytes that place the trigger within its granule depend on the source:
//   a channel    register 13, a bit per sample of the granule in each channel's group (one
//                channel: 8 bits; two: a nibble each, the k-th active channel in nibble k; more:
//                two bits per channel c at bit 2c)
//   an EXT input its latency byte (register 24 for EXT 1, 25 for EXT 2), one bit for the samples
//                that pass after the fixed latency of the input path, which depends on the
//                converter mode, the decimation and the active channels
//   the time-out 5 granules before the trigger, which the time-out always lies on
//   forced, and another member of its combination: nothing: the granule's first sample
// Register 14 holds the source flags: bit 0 forced, 1 time-out, 2 the combination, 3 EXT 1,
// 4 EXT 2.
#include <array>
#include <cstdint>
#include <map>

namespace Marlix::Emulator {

struct Vk8FoundTrigger {
    enum class Source { Channel, External, Forced, TimedOut, Combination };
    Source source = Source::TimedOut;
    uint64_t sample = 0;    // since the start of the measurement
    uint8_t channels = 0;   // Channel: bit c for each channel c that fired
    int input = 0;          // External: 0 "EXT 1", 1 "EXT 2"
};

struct Vk8TriggerLayout {
    std::array<bool, 4> active{};
    uint32_t mode = 0;              // converter mode
    uint32_t totalDecimation = 1;   // byte 20 + 1
    uint32_t smallestPhase = 1;     // converter clocks of the shortest of the four phases
    uint64_t memorySamples = 0;     // per channel
};

// The register bytes (9 to 16, 24, 25) that report the trigger.
std::map<uint16_t, uint8_t> encodeVk8Trigger(const Vk8FoundTrigger& trigger, const Vk8TriggerLayout& layout);

// The samples an EXT input's path takes before its latency bits start counting.
uint32_t vk8ExternalLatency(const Vk8TriggerLayout& layout);

// Samples per granule: 8 with one active channel, 4 with two, 2 with more.
uint32_t vk8Granularity(uint32_t activeCount);

}  // namespace Marlix::Emulator
