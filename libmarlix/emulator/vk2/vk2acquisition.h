#pragma once
// The emulated VK2's block measurement on the shared block measurement (blockacquisition.h): four
// memories of kVk2MemorySamples words, nothing valid before position kVk2FirstValid, each channel's
// word comparison after the hold-off, a forced trigger or the time-out; event 6 at the trigger, event
// 4 at the end. Without a running clock it takes no sample and never ends.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/vk2/vk2setupreading.h"

namespace Marlix::Emulator {

struct Vk2Plan {
    Vk2SetUpReading reading;
    double startTime = 0.0;  // emulated seconds of the set-up
    std::array<BlockMemoryPlan, 4> channels;
};

struct Vk2TriggerFlags {
    uint8_t channels = 0;  // bit per channel
    bool forced = false;
    bool timedOut = false;
    // Register 2 as the library reads it.
    uint8_t registerValue() const;
};

class Vk2Acquisition {
  public:
    void start(Vk2Plan plan);
    void stop();
    void force(double now);
    bool pending() const;
    void deferSamples(bool defer);
    std::vector<uint8_t> advance(double now);

    Vk2TriggerFlags flags() const;
    // The trigger's memory position; past the memory's end once it has wrapped.
    uint32_t triggerPosition() const;
    bool readMemory(uint8_t channel, uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out);

  private:
    mutable std::mutex mutex_;
    BlockAcquisition block_;
    bool stalled_ = false;  // started without a clock
    Vk2TriggerFlags flags_;
    std::optional<uint64_t> triggeredAt_;
};

}  // namespace Marlix::Emulator
