#pragma once
// An emulated oscilloscope's block measurement, whatever the model: from the emulated time of its
// set-up it samples its memories (a channel each, or the model's interleaving) at the sample clock
// through their input stages into a circular memory per segment, nothing valid before the first
// valid position of a segment. After the hold-off it awaits the first of its channel triggers, the
// model's own trigger sources, a forced trigger or the time-out, takes the post-trigger samples and
// goes on with the next segment. Sample k of a segment (counted from its start) lies at k modulo
// the segment's length, however often the memory has been filled round.
//
// With deferSamples, the samples the channel triggers need not see are taken when the memory is
// read, from the drive that was in effect when the clock passed them: on a clock that jumps, the
// measurement ends as soon as its trigger is found, however long its samples take to compute.
// With sampleAhead, the samples after a trigger are taken as soon as it is found, from the drive in
// effect then, shared among a few worker threads where the inputs' couplings allow: on a clock in
// real time the record's own time hides their work.
//
// While every enabled input is DC-coupled and holds still, or stays within its reach, at words that
// cannot move the channel triggers, the wait passes without taking the samples that the memory will
// not keep: a long time-out at a high rate then costs no more than a short one. Once the channel
// triggers have looked for longer than the memory holds, only their memories and those that AC
// coupling ties to their past take each sample at once; the others take only the samples that stay
// in the memory, later.
//
// Not locked: the model's acquisition holds its own lock around every call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "emulator/inputstage.h"
#include "emulator/pinnedvolts.h"
#include "emulator/sampleworkers.h"
#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

// The volts at a channel's input at a sample counted from the set-up, and back to this many samples
// before it: what an AC coupling's capacitor saw before the measurement began.
inline constexpr int64_t kInputHistory = int64_t{1} << 22;

struct ChannelInput {
    std::function<double(int64_t sample)> volts;
    // The volts at every sample while the input holds still; nothing while it moves. Asked anew
    // for each run of samples, as what drives the input may change.
    std::function<std::optional<double>()> steady;
    // volts as what drives the input now gives them, kept when it changes later; none: volts.
    std::function<std::function<double(int64_t sample)>()> pinned;
    // The lowest and highest volts the input reaches while what drives it now holds; nothing when
    // not known. Asked as steady is.
    std::function<std::optional<std::pair<double, double>>()> reach = {};
    // pinned, also a run of samples at a time; none: pinned.
    std::function<PinnedVolts()> pinnedRuns = {};
};

struct BlockMemoryPlan {
    std::optional<InputStageSettings> stage;  // none: the channel is off, its memory stays as it was
    ChannelInput input;
    WordTrigger trigger{WordTrigger::Kind::Off, {}};
};

struct BlockPlan {
    double startTime = 0.0;  // emulated seconds of the set-up
    double sampleFrequency = 1.0;
    uint64_t segmentLength = 0;  // samples of one segment in each memory
    uint32_t segments = 1;
    uint64_t firstValid = 0;          // of each segment
    uint64_t holdOff = 0;             // samples from the first valid one until a trigger counts
    uint64_t postSamples = 0;         // from the trigger to the end of the segment
    std::optional<uint64_t> timeOut;  // samples from the end of the hold-off; none: for ever
    std::vector<BlockMemoryPlan> memories;
};

struct BlockTrigger {
    enum class Source { Channel, Model, Forced, TimedOut };
    uint64_t sample = 0;  // since the set-up
    Source source = Source::TimedOut;
    uint32_t memoriesFired = 0;  // of a channel trigger: a bit per memory
    int modelSource = 0;         // of the model's: what the model named it
    bool heard = false;          // of the model's: another instrument's own trigger, which it follows
};

// What a measurement went through, in order.
struct BlockStep {
    enum class Kind { Triggered, SegmentComplete, Complete };
    Kind kind = Kind::Triggered;
    BlockTrigger trigger;       // of Triggered
    uint64_t segmentStart = 0;  // sample since the set-up where the segment began
};

// Where a trigger stands among those on one sample: a force taken wins the tie, the time-out loses it.
int tieRank(BlockTrigger::Source source);

// How far other instruments that settle their own triggers with a measurement stand: they have no
// own trigger before the sample, nor one at it that ranks before rank. taken: one of theirs took
// its record there. A bare sample lets any own trigger at it count.
struct OwnTriggersBound {
    OwnTriggersBound(uint64_t settledSample, int rankThere = 2, bool tookRecord = false)
        : sample(settledSample), rank(rankThere), taken(tookRecord) {}
    // Whether an own trigger there may be taken: none of theirs comes first. Where not and taken, it
    // never may: theirs took the record.
    bool lets(uint64_t at, BlockTrigger::Source source) const {
        return at < sample || (at == sample && tieRank(source) <= rank);
    }
    uint64_t sample;
    int rank;  // -1: not even the sample's force
    bool taken;
};

class BlockAcquisition {
  public:
    // The earliest trigger of the model's own sources at or after the sample where the hold-off
    // ends; ties go to these before a forced trigger and the time-out.
    using ModelTriggers = std::function<std::optional<BlockTrigger>(uint64_t armSample)>;
    // The sample at or after the arm sample from which the measurement's own triggers (its
    // channels', a forced one and the time-out) count; nothing while none may yet.
    using OwnTriggersFrom = std::function<std::optional<uint64_t>(uint64_t armSample)>;
    // How far the other instruments that the measurement triggers, and that trigger it, have
    // settled their own triggers now; nothing: none holds it back.
    using OwnTriggersUpTo = std::function<std::optional<OwnTriggersBound>()>;
    // Takes an own trigger at a sample and tells the instruments it triggers, in one step with the
    // check that none of theirs has taken the record; false: it must not take it.
    using ClaimOwn = std::function<bool(uint64_t sample)>;
    // A forced trigger takes the record, unless another instrument's own trigger has: from then on
    // none of theirs takes it, and it is taken once the memory has filled, no later than the
    // time-out. False: it must not be taken.
    using ClaimForce = std::function<bool()>;

    // The plan's memory must be whole: segmentLength > 0 and segments > 0.
    void start(BlockPlan plan);
    // Ends a measurement; the segments completed so far stay readable.
    void stop() { running_ = false; }
    bool running() const { return running_; }
    // A forced trigger at the emulated time now, for the segment that awaits one; false when none
    // awaits one by then: a step's share of the search runs on toward now first (with the sources
    // advance would be given), and a trigger it finds goes out with the next advance. A force taken wins a
    // tie with the channel triggers and the model's sources. Once its memory has filled, it comes no
    // later than where the scans stand: its own, and those of the instruments it settles its own
    // triggers with. False also where an own trigger of one of those took the record before it.
    bool force(double now, const ModelTriggers& model = {}, const OwnTriggersFrom& ownFrom = {},
               const OwnTriggersUpTo& ownUpTo = {}, const ClaimOwn& claimOwn = {},
               const ClaimForce& claimForce = {});
    // From the next start on.
    void deferSamples(bool defer) { defer_ = defer; }
    // From the next start on; the workers that share out the samples are there from now on.
    void sampleAhead(bool ahead);
    // The workers of a measurement that takes samples ahead, for other work of the instrument's
    // too; none before it is asked to.
    std::shared_ptr<SampleWorkers> workers() const { return workers_; }

    const BlockPlan& plan() const { return plan_; }
    // The first sample taken at or after an emulated time.
    uint64_t sampleAt(double seconds) const;
    // Whether the segment that runs has found its trigger.
    bool triggered() const { return trigger_.has_value(); }
    // The emulated time from which advance completes the segment that runs; nothing before its
    // trigger is found.
    std::optional<double> segmentDue() const;

    // Runs the measurement on to the emulated time now; without ownFrom the own triggers count from
    // the arm sample, without ownUpTo they are taken as they come.
    std::vector<BlockStep> advance(double now, const ModelTriggers& model, const OwnTriggersFrom& ownFrom = {},
                                   const OwnTriggersUpTo& ownUpTo = {}, const ClaimOwn& claimOwn = {});
    // The sample before which the segment that awaits a trigger has no own trigger, as far as its
    // samples are worked out; nothing when none is to come.
    std::optional<uint64_t> ownSettled() const;
    // The same with the rank of the trigger it may have at that sample; also the segment's own
    // trigger found (by a force's search) whose step has not gone out yet, which still stands.
    std::optional<OwnTriggersBound> ownBound() const;

    // Samples of a memory from a position of the whole memory on (all segments, wrapping at its
    // end) as bytesPerSample each: 2 the little-endian word, 1 its top byte. False for a memory the
    // plan has not.
    bool read(std::size_t memory, uint64_t first, uint8_t bytesPerSample, std::span<uint8_t> out);

  private:
    static constexpr uint32_t kAllMemories = ~uint32_t{0};
    // Samples from..to (exclusive) of one segment's memory round, as generated_ and its companions
    // stood when the clock passed them.
    struct Run {
        uint64_t from = 0;
        uint64_t to = 0;
        uint64_t firstSlot = 0;  // of the segment
        uint64_t segmentStart = 0;
        bool contiguous = false;
        std::optional<uint64_t> runEnd;
        std::vector<PinnedVolts> volts;    // per memory
        uint32_t memories = kAllMemories;  // a bit per memory the run takes
    };

    static constexpr uint64_t kNever = ~uint64_t{0};

    uint64_t armSample() const;
    // The samples taken by the emulated time now.
    uint64_t samplesBy(double now) const;
    std::optional<BlockTrigger> earliestOther(const ModelTriggers& model) const;
    // ownSettled_ from the trigger the segment would take next.
    void settleOwn(const std::optional<BlockTrigger>& candidate);
    // Looks, a step's share of the channel triggers' scan at most, for the trigger of the segment
    // that awaits one below limit. True once trigger_ holds it.
    bool findTrigger(uint64_t limit, const ModelTriggers& model, const OwnTriggersFrom& ownFrom,
                     const OwnTriggersUpTo& ownUpTo, const ClaimOwn& claimOwn = {});
    // Where a force taken comes, from what is known of the segment that awaits it.
    void placeForce(const OwnTriggersUpTo& ownUpTo);
    // Samples up to limit (exclusive); with scan, the channel triggers look at each, and a step's
    // share of them at most; the sample of a trigger they find, which ends the run there.
    std::optional<BlockTrigger> generate(uint64_t limit, bool scan);
    Run nextRun(uint64_t limit) const;
    // Takes the samples of a run from first on into the memory; with scan, stops at the first
    // sample that fires a channel trigger and returns it.
    std::optional<BlockTrigger> take(const Run& run, bool scan, uint64_t first);
    bool takes(const Run& run, std::size_t memory) const;
    // The volts of the run's memories at count samples from first on into runVolts_, a memory
    // every stride values.
    void fillVolts(const Run& run, uint64_t first, uint64_t count, uint64_t stride);
    // work(from, to) over count samples from first on: in parts shared among the workers where
    // there are enough samples, else at once.
    void inParts(uint64_t first, uint64_t count, const std::function<void(uint64_t from, uint64_t to)>& work);
    // take's words from first on, without a trigger, shared among the workers where they can.
    void storeWords(const Run& run, uint64_t first);
    // The words of the samples from..to with these buffers, memory by memory, a run at a time.
    void storeWords(const Run& run, uint64_t from, uint64_t to, std::vector<double>& volts,
                    std::vector<uint16_t>& words);
    // With keepWait, the runs a wait that goes on left behind stay deferred.
    void takeDeferred(bool keepWait);
    // A bit per memory that takes samples and whose every sample counts while the triggers look
    // (a channel trigger's, or one whose AC coupling follows each sample), or, unwatched, does not.
    uint32_t memoriesWatched(bool watched) const;
    // A bit per memory that follows its samples through an AC coupling.
    uint32_t memoriesFollowing() const;
    // Whether a memory the run takes follows its samples through an AC coupling.
    bool followsSamples(const Run& run) const;
    // Whether the samples from generated_ on could neither fire nor arm a channel trigger.
    bool waitIsStill() const;
    // The words the memory's input can give while what drives it holds; nothing when not known.
    std::optional<std::pair<uint16_t, uint16_t>> wordReach(std::size_t memory) const;
    bool scanning() const;

    BlockPlan plan_;
    std::vector<std::optional<InputStage>> stages_;  // per memory
    std::vector<WordTrigger> triggers_;              // per memory
    std::vector<std::vector<uint16_t>> memory_;
    bool running_ = false;
    uint32_t segment_ = 0;
    uint64_t segmentStart_ = 0;
    std::optional<BlockTrigger> trigger_;
    bool announced_ = false;                // trigger_'s step went out
    std::optional<BlockTrigger> ownFound_;  // a channel trigger the scan found, not yet taken
    uint64_t ownSettled_ = 0;               // of the segment that awaits a trigger
    int ownSettledRank_ = 0;                // of a trigger it may have at ownSettled_
    bool ownLost_ = false;  // another instrument's own trigger took the segment's record first
    uint64_t ownArm_ = 0;  // where the own triggers of the segment that awaits one count from
    uint64_t end_ = 0;
    uint64_t generated_ = 0;  // the next sample to generate
    bool contiguous_ = false;
    std::optional<uint64_t> runEnd_;  // where the last run of samples ended
    bool defer_ = false;
    bool deferring_ = false;  // defer_ as the measurement started
    bool ahead_ = false;
    bool takingAhead_ = false;                // ahead_ as the measurement started
    std::shared_ptr<SampleWorkers> workers_;  // from the first sampleAhead(true)
    std::vector<Run> deferred_;               // passed by the clock, not yet taken
    std::optional<uint64_t> forcedAt_;
    bool forceHoldsRecord_ = false;  // forcedAt_ claimed: no other instrument's own trigger takes it
    std::vector<double> runVolts_;    // take's volts of a run of samples, per memory
    std::vector<uint16_t> runWords_;  // take's words of a run of samples of one memory
};

}  // namespace Marlix::Emulator
