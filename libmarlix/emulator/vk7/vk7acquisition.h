#pragma once
// The emulated VK7's acquisition: from the emulated time of its set-up it samples the enabled
// channels at the set-up's rate through their input stages into a circular memory per segment
// (the last memoryLength / 2 samples of each channel, or memoryLength of the one interleaved
// channel), nothing valid before position 24 of a segment. After the hold-off it awaits the first
// trigger of its channel blocks, the generator's and EXT inputs, a forced trigger or the time-out,
// takes the post-trigger granules and goes on with the next segment. Event 6 comes at the trigger
// when the set-up asks for it, event 4 when every segment is complete.
//
// With deferSamples, the samples the channel triggers need not see are taken when the memory is
// read, from the drive that was in effect when the clock passed them: on a clock that jumps, the
// measurement ends as soon as its trigger is found, however long its samples take to compute.
//
// While every enabled input is DC-coupled and holds still at words that cannot move the channel
// triggers, the wait passes without taking the samples that the memory will not keep: a long
// time-out at a high rate then costs no more than a short one.
//
// The registers of the segments (vk7triggerregisters.h) are read segment by segment: a read of
// register 10 (segments not yet acquired) starts again at the first segment, and a read of the
// stamp, the last register of a segment, moves on to the next. The memory is read by address,
// in units of four samples of the whole memory: two samples of each channel, or four of the one.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/vk7/vk7generator.h"
#include "emulator/vk7/vk7inputstage.h"
#include "emulator/vk7/vk7setupreading.h"
#include "emulator/vk7/vk7triggerfinder.h"
#include "emulator/vk7/vk7triggerregisters.h"

namespace Marlix::Emulator {

// The volts at a channel's input at a sample counted from the set-up, and back to this many samples
// before it: what an AC coupling's capacitor saw before the measurement began.
inline constexpr int64_t kVk7InputHistory = int64_t{1} << 22;

struct Vk7ChannelInput {
    std::function<double(int64_t sample)> volts;
    // The volts at every sample while the input holds still; nothing while it moves. Asked anew
    // for each run of samples, as what drives the input may change.
    std::function<std::optional<double>()> steady;
    // volts as what drives the input now gives them, kept when it changes later; none: volts.
    std::function<std::function<double(int64_t sample)>()> pinned;
};

struct Vk7AcquisitionPlan {
    Vk7SetUpReading reading;
    double startTime = 0.0;  // emulated seconds of the set-up
    std::array<Vk7InputStageSettings, 2> stages;  // of the enabled channels
    std::array<Vk7ChannelInput, 2> inputs;
};

class Vk7Acquisition {
  public:
    // False, with the reason, for a memory the instrument does not have. Notes tell of trigger
    // blocks that never trigger.
    bool start(Vk7AcquisitionPlan plan, std::vector<std::string>& notes, std::string& error);
    // Ends a measurement; the segments completed so far stay readable.
    void stop();
    // A forced trigger at the emulated time now, for the segment that awaits one.
    void force(double now);
    // An edge on "EXT 1".."EXT 3" (input 0..2) at an emulated time.
    void fireExternal(int input, double seconds, bool rising);
    bool pending() const;
    // From the next start on.
    void deferSamples(bool defer);

    // Runs the measurement on to the emulated time now; the event bytes it sends, in order.
    std::vector<uint8_t> advance(double now, std::optional<Vk7GeneratorTiming> generator);

    // The sample, counted from the set-up, at which each completed segment began: sample k of a
    // segment's memory round was taken at the set-up's time + (start + k) / the sample frequency.
    std::vector<uint64_t> segmentStarts() const;

    // A register byte the acquisition answers for; nothing for the others.
    std::optional<uint8_t> registerByte(uint16_t address) const;
    // After a read of count bytes from address.
    void registersRead(uint16_t address, std::size_t count);
    // Command 0x03's memory read: selector 0 the interleaved memory, 1 and 2 the channels.
    bool readMemory(uint8_t selector, uint32_t address, uint32_t offset, uint8_t bytesPerSample,
                    std::span<uint8_t> out);

  private:
    struct Candidate {
        uint64_t sample = 0;  // since the set-up
        Vk7FoundTrigger trigger;
    };

    // Samples from..to (exclusive) of one segment's memory round, as generated_ and its companions
    // stood when the clock passed them.
    struct Run {
        uint64_t from = 0;
        uint64_t to = 0;
        uint64_t firstSlot = 0;  // of the segment
        uint64_t segmentStart = 0;
        bool contiguous = false;
        std::optional<uint64_t> runEnd;
        std::vector<std::function<double(int64_t)>> volts;  // per memory
    };

    uint64_t sampleAt(double seconds) const;
    uint64_t armSample() const;
    std::optional<Candidate> earliestOther(const std::optional<Vk7GeneratorTiming>& generator) const;
    std::optional<uint64_t> generatorEvent(const Vk7GeneratorTiming& timing, int input) const;
    // Samples up to limit (exclusive); with scan, the channel triggers look at each; the sample of
    // a trigger they find, which ends the run there.
    std::optional<Candidate> generate(uint64_t limit, bool scan);
    Run nextRun(uint64_t limit) const;
    // Takes the samples of a run into the memory; with scan, stops at the first sample that fires
    // a channel trigger and returns it.
    std::optional<Candidate> take(const Run& run, bool scan);
    void takeDeferred();
    // Whether the samples from generated_ on could neither fire nor arm a channel trigger.
    bool waitIsStill() const;
    bool scanning() const;
    void takeTrigger(const Candidate& candidate, std::vector<uint8_t>& events);

    mutable std::mutex mutex_;
    Vk7SetUpReading reading_;
    double startTime_ = 0.0;
    std::vector<std::optional<Vk7InputStage>> stages_;  // per memory; none for a channel that is off
    std::vector<Vk7ChannelInput> inputs_;
    std::vector<int> channelOfMemory_;
    std::vector<Vk7ChannelTrigger> triggers_;  // per memory
    std::vector<std::vector<uint16_t>> memory_;
    uint64_t slice_ = 0;  // samples of one segment in one memory
    bool running_ = false;
    uint16_t segment_ = 0;
    uint64_t segmentStart_ = 0;
    std::optional<Candidate> trigger_;
    Vk7SegmentRegisters triggerRegisters_;
    uint64_t end_ = 0;
    uint64_t generated_ = 0;  // the next sample to generate
    bool contiguous_ = false;
    std::optional<uint64_t> runEnd_;  // where the last run of samples ended
    bool defer_ = false;
    bool deferring_ = false;  // defer_ as the measurement started
    std::vector<Run> deferred_;  // passed by the clock, not yet taken
    std::optional<uint64_t> forcedAt_;
    struct Edge {
        int input;
        double seconds;
        bool rising;
    };
    std::vector<Edge> edges_;
    std::vector<Vk7SegmentRegisters> segments_;
    std::vector<uint64_t> segmentStarts_;
    std::size_t readSegment_ = 0;
};

}  // namespace Marlix::Emulator
