#pragma once
// The emulated RN4's measurement. In block mode the shared block measurement (blockacquisition.h)
// runs it: one memory of kRn4MemorySamples words, nothing valid before position kRn4FirstValid, the
// set-up's word comparison after the hold-off, a forced trigger or the time-out; event 6 at the
// trigger, event 4 at the end. In stream mode it samples its input from the set-up on and sends
// each record of post-trigger samples as one stream block of little-endian words, without a trigger
// and without end.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/inputstage.h"
#include "emulator/rn4/rn4setupreading.h"

namespace Marlix::Emulator {

struct Rn4Plan {
    Rn4SetUpReading reading;
    double startTime = 0.0;  // emulated seconds of the set-up
    InputStageSettings stage;
    ChannelInput input;
};

struct Rn4TriggerFlags {
    bool channel = false;
    bool forced = false;
    bool timedOut = false;
};

// A running stream. Outside the class, so that the class's std::optional of it sees a complete type
// (some compilers do not, for a nested struct with member initialisers).
struct Rn4Stream {
    double startTime = 0.0;
    double sampleFrequency = 1.0;
    uint64_t record = 0;
    std::optional<InputStage> stage;
    std::function<double(int64_t)> volts;
    uint64_t next = 0;  // the next sample to send
};

class Rn4Acquisition {
  public:
    void start(Rn4Plan plan);
    void stop();
    // False when no measurement awaits its trigger (BlockAcquisition::force).
    bool force(double now);
    bool pending() const;
    // Whether the samples the trigger need not see wait until the memory is read; from the next
    // start on.
    void deferSamples(bool defer);

    // Runs a block measurement on to the emulated time now: its event bytes, in order.
    struct Progress {
        std::vector<uint8_t> events;
    };
    Progress advance(double now);
    // The stream's next block complete by the emulated time now; none when none is, or no stream runs.
    std::optional<std::vector<uint8_t>> nextStreamBlock(double now);

    Rn4TriggerFlags flags() const;
    // The trigger's memory position; past the memory's end once it has wrapped, so that every
    // position the memory holds counts as taken after the start.
    uint32_t triggerPosition() const;
    // Samples from a memory position on, wrapping at the memory's end.
    bool readMemory(uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out);

  private:
    using Stream = Rn4Stream;

    mutable std::mutex mutex_;
    BlockAcquisition block_;
    std::optional<Stream> stream_;  // set while a stream runs
    Rn4TriggerFlags flags_;
    std::optional<uint64_t> triggeredAt_;
};

}  // namespace Marlix::Emulator
