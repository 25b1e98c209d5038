#pragma once
// The emulated VK2's measurement. In block mode the shared block measurement (blockacquisition.h)
// runs it: four memories of kVk2MemorySamples words, nothing valid before position kVk2FirstValid,
// each channel's word comparison after the hold-off, a forced trigger or the time-out; event 6 at
// the trigger, event 4 at the end. In stream mode it samples its inputs from the set-up on and sends
// each record of post-trigger samples as one stream block, each sample's bytes in the order of the
// set-up's byte lanes (lane 2i the low byte of channel i's word, lane 2i + 1 its high byte), without
// a trigger and without end. Without a running clock it takes no sample and never ends.
#include <array>
#include <cstdint>
#include <functional>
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
    bool externalOrCombined = false;  // "EXT 1", or the trigger bus in combined mode
    // Register 2 as the library reads it.
    uint8_t registerValue() const;
};

// A running stream. Outside the class, so that the class's std::optional of it sees a complete type
// (some compilers do not, for a nested struct with member initialisers).
struct Vk2Stream {
    double startTime = 0.0;
    double sampleFrequency = 1.0;
    uint64_t record = 0;
    std::array<std::optional<InputStage>, 4> stages;
    std::array<std::function<double(int64_t)>, 4> volts;
    std::vector<uint8_t> lanes;  // in the order they go out
    uint64_t next = 0;           // the next sample to send
};

class Vk2Acquisition {
  public:
    void start(Vk2Plan plan);
    void stop();
    // False when no block measurement awaits its trigger (BlockAcquisition::force); the sources
    // are advance's.
    bool force(double now, const BlockAcquisition::ModelTriggers& external,
               const BlockAcquisition::OwnTriggersFrom& ownFrom,
               const BlockAcquisition::OwnTriggersUpTo& ownUpTo);
    bool pending() const;
    void deferSamples(bool defer);
    // Runs a block measurement on to the emulated time now, the external trigger from the model's
    // triggers: its event bytes, in order, and its trigger when it came.
    struct Progress {
        std::vector<uint8_t> events;
        std::optional<BlockTrigger> trigger;
    };
    Progress advance(double now, const BlockAcquisition::ModelTriggers& external,
                     const BlockAcquisition::OwnTriggersFrom& ownFrom,
                     const BlockAcquisition::OwnTriggersUpTo& ownUpTo);
    // What the block measurement has settled of its own triggers at the emulated time now
    // (settledOwnTriggers).
    std::optional<OwnTriggersBound> settledOwnTriggersAt(double now) const;
    // The stream's next block complete by the emulated time now; none when none is, or no stream runs.
    std::optional<std::vector<uint8_t>> nextStreamBlock(double now);

    Vk2TriggerFlags flags() const;
    // The trigger's memory position; past the memory's end once it has wrapped.
    uint32_t triggerPosition() const;
    bool readMemory(uint8_t channel, uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out);

  private:
    using Stream = Vk2Stream;
    void startStream(Vk2Plan& plan);

    mutable std::mutex mutex_;
    std::optional<Stream> stream_;
    BlockAcquisition block_;
    bool stalled_ = false;  // started without a clock
    Vk2TriggerFlags flags_;
    std::optional<uint64_t> triggeredAt_;
};

}  // namespace Marlix::Emulator
