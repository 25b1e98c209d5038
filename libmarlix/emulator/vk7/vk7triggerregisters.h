#pragma once
// What the emulated VK7's FPGA answers, for one acquired segment, about the trigger it found:
//   1 (8)   channel trigger phases: bits 0..3 channel 0 and 4..7 channel 1 with two channels
//           measuring, the low bits with one channel measuring, in either layout
//   2 (32)  the memory address at the trigger, bits 0..23 in granules counted down from the end,
//           bit 24 set once the segment's memory has been filled round
//   9 (8)   bits 3..5 "EXT 1".."EXT 3" triggered, bits 0..2 its phase
//   12 (32) the trigger time in granules since the segment began
//   16 (8)  bits 3..5 the generator's start, stop and new-period inputs, bits 0..2 its phase
//   20 (8)  bit 0 forced, bit 1 timed out, bit 2 triggered through the combination
//   22 (16) the stamp, which counts samples from the set-up on, modulo 65535
// The address, time and stamp carry the pipeline's delays of each trigger path, which the reader
// takes off again: the channel comparators' by clock mode and divider, the trigger inputs' by the
// latency constants and the phase each input reports.
#include <cstdint>
#include <map>

namespace Marlix::Emulator {

enum class Vk7TriggerSource { Channel, Generator, External, Forced, TimedOut, Combination };

struct Vk7FoundTrigger {
    Vk7TriggerSource source = Vk7TriggerSource::TimedOut;
    uint64_t sample = 0;  // since the segment began
    bool channel0 = false;  // with Channel: which comparators fired
    bool channel1 = false;
    int input = 0;  // with Generator (start, stop, new period) or External: 0..2
};

struct Vk7TriggerLayout {
    int clockMode = 0;
    uint32_t divider = 1;
    bool singleChannelInterleave = false;
    bool oneChannel = false;  // one channel measures, also in the two-channel layout
    uint32_t granule = 4;
    uint64_t memoryLength = 0;  // the set-up's, both channels together
};

struct Vk7SegmentRegisters {
    std::map<uint16_t, uint8_t> bytes;  // by register byte address
    // Where the reader finds the trigger: the memory position since the segment began (at most one
    // memory round beyond it) and the stamp.
    uint64_t position = 0;
    uint16_t stamp = 0;
};

// stampBase: the samples of the measurement before this segment; the stamp counts samples.
Vk7SegmentRegisters encodeVk7Trigger(const Vk7FoundTrigger& trigger, const Vk7TriggerLayout& layout,
                                     uint64_t stampBase);

}  // namespace Marlix::Emulator
