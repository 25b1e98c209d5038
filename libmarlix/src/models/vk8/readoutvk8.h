#pragma once
// Where a VK8 block record lies in the instrument's sample memory and how one channel of it comes
// back over the bulk pipe: the memory is shared by the active channels (three take as much as
// four), addressed in 16-byte words, each channel picked by its lane-select word.
#include <cstdint>
#include <optional>

namespace Marlix {

struct ReadOutPlanVK8 {
    std::uint32_t bytesPerSample = 1;
    std::uint64_t memorySamples = 0;  // per channel
    std::uint32_t byteAddress = 0;    // of the word that holds the first sample
    std::uint32_t skipBytes = 0;      // of the transfer, before the first sample
    std::uint32_t transferBytes = 0;  // whole packets with room for the skip
};

struct ReadOutRequestVK8 {
    std::uint16_t activeChannels = 0;
    std::uint32_t resolutionIndex = 0;  // 0: 8-bit samples
    std::uint64_t start = 0;            // of the record
    std::uint32_t count = 0;
    std::uint32_t triggerAddress = 0;
    std::uint64_t preSamples = 0;
};

// Sample memory per active channel, 0 without one.
std::uint64_t sampleMemorySizeVK8(std::uint16_t activeChannels, std::uint32_t resolutionIndex);

// Nothing without an active channel.
std::optional<ReadOutPlanVK8> readOutPlanVK8(const ReadOutRequestVK8& request);

// The lane-select word of a channel: its position among the enabled channels for two, its index
// for three or four.
std::uint32_t laneSelectVK8(std::uint16_t activeChannels, std::uint32_t position, std::uint32_t channel,
                            std::uint32_t bytesPerSample);

}  // namespace Marlix
