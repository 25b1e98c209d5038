/*
 * Models the sample memory as runs of words per channel instead of interleaved bytes. configure
 * sets the lane layout and empties the runs, write adds runs, and readOut turns a lane select and
 * byte address into a channel and sample, then looks up each word. Both sides wrap at
 * samplesPerChannel, so the memory behaves as a ring.
 */
#include "emulator/vk8/vk8samplememory.h"

#include <algorithm>

#include "emulator/behindcontroller.h"

namespace Marlix::Emulator {
namespace {

constexpr uint32_t kWordBytes = 16;
constexpr uint32_t kOneChannel = 0x03F59D10;
constexpr std::array<uint32_t, 2> kPairWide{0x01019010, 0x0103D034};
constexpr std::array<uint32_t, 2> kPairNarrow{0x01029020, 0x0103B032};
constexpr std::array<uint32_t, 4> kFourWide{0x1000, 0x3002, 0x5004, 0x7006};
constexpr std::array<uint32_t, 4> kFourNarrow{0x4000, 0x5001, 0x6002, 0x7003};

}  // namespace

void Vk8SampleMemory::configure(const std::array<bool, 4>& active, uint8_t bytesPerSample) {
    active_ = active;
    activeCount_ = static_cast<uint32_t>(std::count(active.begin(), active.end(), true));
    bytesPerSample_ = bytesPerSample;
    // Old runs were placed for the previous layout's size, so they cannot outlive it.
    for (auto& runs : runs_)
        runs.clear();
}

// Three active channels still take four lanes, so each gets the same depth as with four.
uint32_t Vk8SampleMemory::laneGroup() const {
    return activeCount_ > 2 ? 4 : activeCount_;
}

uint64_t Vk8SampleMemory::samplesPerChannel() const {
    return activeCount_ == 0 ? 0 : kVk8MemoryBytes / (uint64_t{laneGroup()} * bytesPerSample_);
}

bool Vk8SampleMemory::write(uint8_t channel, uint64_t firstSample, std::span<const uint16_t> words) {
    const uint64_t size = samplesPerChannel();
    if (channel >= active_.size() || !active_[channel] || size == 0)
        return false;
    uint64_t at = firstSample % size;
    while (!words.empty()) {
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(words.size(), size - at));
        // A write across the end is split: with room for 1000 samples, 30 words from sample 990
        // become a run of 10 at 990 and one of 20 at 0.
        runs_[channel].push_back({at, std::vector<uint16_t>(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(piece))});
        words = words.subspan(piece);
        at = 0;
    }
    return true;
}

std::optional<uint8_t> Vk8SampleMemory::channelOf(uint32_t laneSelect) const {
    std::vector<uint8_t> channels;
    for (uint8_t c = 0; c < active_.size(); ++c)
        if (active_[c])
            channels.push_back(c);
    // Any sample size other than two bytes uses the narrow selects.
    const bool wide = bytesPerSample_ == 2;
    if (channels.size() == 1 && laneSelect == kOneChannel)
        return channels[0];
    // A pair's selects go by order among the active channels: with 1 and 3 active, the second
    // select means channel 3. With three or four active they go by channel number.
    if (channels.size() == 2) {
        const auto& pair = wide ? kPairWide : kPairNarrow;
        for (std::size_t k = 0; k < pair.size(); ++k)
            if (laneSelect == pair[k])
                return channels[k];
    }
    if (channels.size() > 2) {
        const auto& four = wide ? kFourWide : kFourNarrow;
        for (uint8_t c = 0; c < four.size(); ++c)
            if (laneSelect == four[c] && active_[c])
                return c;
    }
    return std::nullopt;
}

uint16_t Vk8SampleMemory::wordAt(uint8_t channel, uint64_t sample) const {
    const auto& runs = runs_[channel];
    // Newest run first, so a later write hides an earlier one without erasing it. Comparing with
    // first before subtracting keeps the unsigned difference from wrapping.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (sample >= run->first && sample - run->first < run->words.size())
            return run->words[sample - run->first];
    return 0;
}

bool Vk8SampleMemory::readOut(uint32_t laneSelect, uint32_t byteAddress, std::span<uint8_t> out) const {
    const auto channel = channelOf(laneSelect);
    // The channel is checked first: without an active one the call ends before any division by the
    // layout's sizes.
    if (!channel || out.size() % bytesPerSample_ != 0)
        return false;
    const uint64_t size = samplesPerChannel();
    const uint64_t samplesPerWord = kWordBytes / (uint64_t{laneGroup()} * bytesPerSample_);
    // The address counts the bytes of all lanes and is rounded down to a 16-byte word. With four
    // channels of two-byte samples a word holds 2 samples of each, so address 0x40 is word 4 and
    // sample 8.
    const uint64_t first = uint64_t{byteAddress} / kWordBytes * samplesPerWord;
    const std::size_t count = out.size() / bytesPerSample_;
    for (std::size_t i = 0; i < count; ++i)
        putSampleWord(out, i, bytesPerSample_, wordAt(*channel, (first + i) % size));
    return true;
}

}  // namespace Marlix::Emulator
