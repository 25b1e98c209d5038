#pragma once
// A channel's trigger block as the emulated VK7 evaluates it on the 16-bit words its memory takes:
// the edge kinds 0 (rising), 1 (falling) and 4 (either) with their reset thresholds, and the window
// kinds 2 (inside) and 3 (outside) without a time condition. Kinds that qualify by time, and every
// kind from 5 on, are known but never trigger; the measurement then ends by its time-out.
#include <cstdint>
#include <string>

#include "emulator/vk7/vk7setupreading.h"
#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

class Vk7ChannelTrigger {
  public:
    explicit Vk7ChannelTrigger(const Vk7TriggerBlock& block);

    // False when this block never triggers.
    bool evaluates() const { return evaluates_; }
    // Empty for a block that triggers or is off; else why it never will, for the log.
    const std::string& note() const { return note_; }
    // The shared comparisons (wordtrigger.h) on the block's thresholds 0 (reset, low), 1 (high)
    // and 2 (level).
    bool take(uint16_t word, bool armed) { return trigger_.take(word, armed); }
    bool stillFor(uint16_t low, uint16_t high) const { return trigger_.stillFor(low, high); }
    const WordTrigger& comparison() const { return trigger_; }

  private:
    bool evaluates_ = false;
    std::string note_;
    WordTrigger trigger_;
};

}  // namespace Marlix::Emulator
