#pragma once
// A channel's trigger block as the emulated VK7 evaluates it on the 16-bit words its memory takes:
// the edge kinds 0 (rising), 1 (falling) and 4 (either) with their reset thresholds, and the window
// kinds 2 (inside) and 3 (outside) without a time condition. Kinds that qualify by time, and every
// kind from 5 on, are known but never trigger; the measurement then ends by its time-out.
#include <cstdint>
#include <string>

#include "emulator/vk7/vk7setupreading.h"

namespace Marlix::Emulator {

class Vk7ChannelTrigger {
  public:
    explicit Vk7ChannelTrigger(const Vk7TriggerBlock& block);

    // False when this block never triggers.
    bool evaluates() const { return evaluates_; }
    // Empty for a block that triggers or is off; else why it never will, for the log.
    const std::string& note() const { return note_; }
    // Every word the memory takes passes here, armed or not; true when this word is the trigger.
    // Before the hold-off has passed the words still arm the edges, but an edge then fires nothing.
    bool take(uint16_t word, bool armed);
    // True when no word from low to high changes the block's state or fires it, armed or not: a
    // run of such words can pass unseen.
    bool stillFor(uint16_t low, uint16_t high) const;

  private:
    enum class Arm { None, Low, High };

    // Rising or falling: beyond the reset threshold arms, reaching the level fires.
    bool edge(bool beyondReset, bool reachesLevel, bool armed);

    const Vk7TriggerBlock block_;
    bool evaluates_ = false;
    std::string note_;
    Arm arm_ = Arm::None;
};

}  // namespace Marlix::Emulator
