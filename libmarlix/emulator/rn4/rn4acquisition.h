#pragma once
// The emulated RN4's measurement: from the emulated time of its set-up it samples its one input at
// the set-up's rate through the input stage into a circular memory of kRn4MemorySamples words,
// nothing valid before position kRn4FirstValid. After the hold-off it awaits its trigger (the word
// comparison of the set-up), a forced trigger or the time-out, then takes the post-trigger samples:
// event 6 at the trigger, event 4 at the end. In stream mode it sends each record of post-trigger
// samples as one stream block of little-endian words, without a trigger and without end.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/inputstage.h"
#include "emulator/rn4/rn4setupreading.h"
#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

struct Rn4Plan {
    Rn4SetUpReading reading;
    double startTime = 0.0;  // emulated seconds of the set-up
    InputStageSettings stage;
    // The volts at the input at a sample counted from the set-up; negative samples lie before it.
    std::function<double(int64_t sample)> volts;
};

struct Rn4TriggerFlags {
    bool channel = false;
    bool forced = false;
    bool timedOut = false;
};

class Rn4Acquisition {
  public:
    void start(Rn4Plan plan);
    void stop();
    void force(double now);
    bool pending() const;

    // Runs the measurement on to the emulated time now: the event bytes of a block measurement, in
    // order, and the stream blocks complete by now.
    struct Progress {
        std::vector<uint8_t> events;
        std::vector<std::vector<uint8_t>> blocks;
    };
    Progress advance(double now);

    Rn4TriggerFlags flags() const;
    // The trigger's memory position; past the memory's end once it has wrapped, so that every
    // position the memory holds counts as taken after the start.
    uint32_t triggerPosition() const;
    // Samples from a memory position on, wrapping at the memory's end.
    bool readMemory(uint32_t position, uint8_t bytesPerSample, std::span<uint8_t> out) const;

  private:
    uint64_t samplesBy(double now) const;
    void take(uint64_t to, bool scan);

    mutable std::mutex mutex_;
    Rn4Plan plan_;
    bool running_ = false;
    std::optional<InputStage> stage_;
    std::optional<WordTrigger> trigger_;
    std::vector<uint16_t> memory_;
    uint64_t next_ = 0;  // the next sample to take
    std::optional<uint64_t> triggeredAt_;
    std::optional<uint64_t> forcedAt_;
    Rn4TriggerFlags flags_;
};

}  // namespace Marlix::Emulator
