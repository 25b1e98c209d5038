/*
 * Maps a requested stretch of a record to a word address, a byte skip and a transfer length. The
 * sample memory size sets where positions wrap, so readOutPlanVK8 takes it from
 * sampleMemorySizeVK8. The lane-select word is looked up separately and depends on the same
 * channel count and sample width.
 */
#include "models/vk8/readoutvk8.h"

#include <array>

namespace Marlix {
namespace {

constexpr std::uint64_t kMemoryBytes = 0x10000000;
constexpr std::uint32_t kWordBytes = 16;
constexpr std::uint32_t kPacket = 1024;
constexpr std::uint32_t kTransferSlack = 2048;

std::uint16_t laneGroup(std::uint16_t activeChannels) {
    return activeChannels > 2 ? 4 : activeChannels;
}

}  // namespace

std::uint64_t sampleMemorySizeVK8(std::uint16_t activeChannels, std::uint32_t resolutionIndex) {
    if (activeChannels == 0)
        return 0;
    // Three 16-bit channels get 0x10000000 / (4 * 2) = 0x2000000 samples each.
    return kMemoryBytes / (laneGroup(activeChannels) * (resolutionIndex != 0 ? 2 : 1));
}

std::optional<ReadOutPlanVK8> readOutPlanVK8(const ReadOutRequestVK8& request) {
    if (request.activeChannels == 0)
        return std::nullopt;
    ReadOutPlanVK8 plan;
    plan.bytesPerSample = request.resolutionIndex != 0 ? 2 : 1;
    const std::uint64_t group = laneGroup(request.activeChannels);
    plan.memorySamples = sampleMemorySizeVK8(request.activeChannels, request.resolutionIndex);
    // Each term below is reduced first, and memory is added before the subtraction so that the
    // unsigned value cannot drop below zero. Start 0, trigger address 100 and 300 pre-samples give
    // memory - 200.
    const std::uint64_t memory = plan.memorySamples;
    // Pre-samples beyond the memory wrap as often as they go round it.
    const std::uint64_t first =
        (request.start % memory + request.triggerAddress % memory + memory - request.preSamples % memory) % memory;
    // Two 16-bit channels put 4 samples of each in a word, so sample 1003 lies in word 250: byte
    // address 4000, skip 3 * 2 = 6.
    const std::uint64_t samplesPerWord = kWordBytes / (group * plan.bytesPerSample);
    plan.byteAddress = static_cast<std::uint32_t>(first / samplesPerWord * kWordBytes);
    plan.skipBytes = static_cast<std::uint32_t>(first % samplesPerWord * plan.bytesPerSample);
    const std::uint64_t bytes = std::uint64_t{plan.bytesPerSample} * request.count;
    // Rounding down loses at most 1023 bytes and the slack adds 2048, which leaves room for a skip
    // of at most 15. For example, 5000 bytes become 4096 + 2048 = 6144.
    plan.transferBytes = static_cast<std::uint32_t>(bytes / kPacket * kPacket + kTransferSlack);
    return plan;
}

std::uint32_t laneSelectVK8(std::uint16_t activeChannels, std::uint32_t position, std::uint32_t channel,
                            std::uint32_t bytesPerSample) {
    static constexpr std::array<std::uint32_t, 2> kPairWide{0x01019010, 0x0103D034};
    static constexpr std::array<std::uint32_t, 2> kPairNarrow{0x01029020, 0x0103B032};
    static constexpr std::array<std::uint32_t, 4> kFourWide{0x1000, 0x3002, 0x5004, 0x7006};
    static constexpr std::array<std::uint32_t, 4> kFourNarrow{0x4000, 0x5001, 0x6002, 0x7003};
    const bool wide = bytesPerSample == 2;
    if (activeChannels <= 1)
        return 0x03F59D10;
    // A position above 1 here, or a channel above 3 below, throws std::out_of_range.
    if (activeChannels == 2)
        return (wide ? kPairWide : kPairNarrow).at(position);
    return (wide ? kFourWide : kFourNarrow).at(channel);
}

}  // namespace Marlix
