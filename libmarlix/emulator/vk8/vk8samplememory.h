#pragma once
// The emulated VK8's sample memory of 0x10000000 bytes, shared by the active channels of the last
// start (three take as much as four), and its read-out: the bulk pipe gets the samples of the
// channel that a lane-select word names, from a byte address in 16-byte words on, wrapping at the
// channel's end. Samples no measurement wrote read as the word 0.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Marlix::Emulator {

inline constexpr uint64_t kVk8MemoryBytes = 0x10000000;

class Vk8SampleMemory {
  public:
    // Empties the memory for a measurement of these channels; 1 or 2 bytes per sample.
    void configure(const std::array<bool, 4>& active, uint8_t bytesPerSample);
    uint64_t samplesPerChannel() const;
    uint8_t bytesPerSample() const { return bytesPerSample_; }
    // Words from a sample of a channel's memory on, wrapping at its end; false for a channel the
    // measurement has not.
    bool write(uint8_t channel, uint64_t firstSample, std::span<const uint16_t> words);
    // False for a lane-select word that names no active channel or a transfer of whole samples
    // that it does not fill.
    bool readOut(uint32_t laneSelect, uint32_t byteAddress, std::span<uint8_t> out) const;
    // The channel a lane-select word names.
    std::optional<uint8_t> channelOf(uint32_t laneSelect) const;

  private:
    uint32_t laneGroup() const;
    uint16_t wordAt(uint8_t channel, uint64_t sample) const;

    std::array<bool, 4> active_{};
    uint32_t activeCount_ = 0;
    uint8_t bytesPerSample_ = 1;
    struct Run {
        uint64_t first = 0;
        std::vector<uint16_t> words;  // within the channel's memory, not wrapping
    };
    // Per channel, in the order written: a later run covers an earlier one.
    std::array<std::vector<Run>, 4> runs_;
};

}  // namespace Marlix::Emulator
