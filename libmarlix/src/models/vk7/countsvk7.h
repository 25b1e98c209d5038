#pragma once
// The sample counts of a VK7 measurement and how its memory holds them.
#include <cstdint>

#include "hardware/oscilloscopesettings.h"

namespace Marlix {

struct CountsVK7 {
    std::uint64_t recordLength = 0;
    std::int32_t preSampleCount = 0;
    std::uint64_t holdOffCount = 0;
    std::int64_t triggerOffset = 0;  // samples of the trigger delay
    // Despite the name: a trigger is awaited (block mode with a time-out other than 0).
    bool ignoreHoldOff = false;
};

// A connection test records a fixed length without trigger.
CountsVK7 countsVK7(const OscilloscopeSettings& settings, std::uint16_t ohmOptionLevel);

struct MemoryLayoutVK7 {
    // One channel's samples spread over both channels' memory.
    bool singleChannelInterleave = false;
    std::uint32_t memoryLength = 0;  // samples
    std::uint32_t granule = 4;       // samples per memory word of the counts
    std::uint16_t segments = 1;
};

struct MemoryRequestVK7 {
    std::uint64_t recordLength = 0;
    unsigned activeChannels = 0;
    std::uint16_t segments = 1;
    bool blockMode = true;
    std::uint32_t clockMode = 0;
    std::uint32_t extraSamples = 0;  // of the verification block
};

MemoryLayoutVK7 memoryLayoutVK7(const MemoryRequestVK7& request);

}  // namespace Marlix
