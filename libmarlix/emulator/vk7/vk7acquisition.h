#pragma once
// The emulated VK7's acquisition on the shared block measurement (blockacquisition.h): its memory
// per segment holds the last memoryLength / 2 samples of each channel, or memoryLength of the one
// interleaved channel, nothing valid before position 24 of a segment. Besides its channel blocks,
// the generator's and EXT inputs trigger, and in combined mode the other members of its combination,
// which its own trigger triggers in turn. Event 6 comes at the trigger when the set-up asks for it,
// event 4 when every segment is complete.
//
// The registers of the segments (vk7triggerregisters.h) are read segment by segment: a read of
// register 10 (segments not yet acquired) starts again at the first segment, and a read of the
// stamp, the last register of a segment, moves on to the next. The memory is read by address,
// in units of four samples of the whole memory: two samples of each channel, or four of the one.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/callersfirstmutex.h"
#include "emulator/combinationlink.h"
#include "emulator/generatortiming.h"
#include "emulator/vk7/vk7generator.h"
#include "emulator/vk7/vk7inputstage.h"
#include "emulator/vk7/vk7setupreading.h"
#include "emulator/vk7/vk7triggerfinder.h"
#include "emulator/vk7/vk7triggerregisters.h"

namespace Marlix::Emulator {

// Where a segment's trigger came, in emulated seconds, and how long the segment waited for it
// after arming (its pre-samples in).
struct Vk7TriggerInstant {
    double seconds = 0.0;
    double waitSeconds = 0.0;
};

struct Vk7AcquisitionPlan {
    Vk7SetUpReading reading;
    double startTime = 0.0;                           // emulated seconds of the set-up
    std::optional<CombinationPort> combination;       // listened to in block mode
    std::optional<CombinationStreamPace> streamPace;  // kept to in combined stream mode
    std::array<Vk7InputStageSettings, 2> stages;      // of the enabled channels
    std::array<ChannelInput, 2> inputs;
};

class Vk7Acquisition {
  public:
    // False, with the reason, for a memory the instrument does not have. Notes tell of trigger
    // blocks that never trigger.
    bool start(Vk7AcquisitionPlan plan, std::vector<std::string>& notes, std::string& error);
    // Ends a measurement; the segments completed so far stay readable.
    void stop();
    // A forced trigger at the emulated time now, for the segment that awaits one; false when none
    // awaits one by then (BlockAcquisition::force).
    bool force(double now, std::optional<GeneratorTiming> generator);
    // An edge on "EXT 1".."EXT 3" (input 0..2) at an emulated time.
    void fireExternal(int input, double seconds, bool rising);
    bool pending() const;
    // From the next start on.
    void deferSamples(bool defer);
    void sampleAhead(bool ahead);
    // BlockAcquisition::workers.
    std::shared_ptr<SampleWorkers> sampleWorkers() const;
    // The emulated time from which advance completes the segment that runs; nothing while it
    // awaits its trigger or nothing runs.
    std::optional<double> segmentDue() const;

    // Runs the measurement on to the emulated time now; the event bytes it sends, in order.
    std::vector<uint8_t> advance(double now, std::optional<GeneratorTiming> generator);
    // The triggers found since the last call, in order.
    std::vector<Vk7TriggerInstant> takeTriggerInstants();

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
    std::optional<BlockTrigger> earliestOther(uint64_t arm,
                                              const std::optional<GeneratorTiming>& generator) const;
    // The sample from which the measurement's own triggers count (ownTriggersFrom).
    BlockAcquisition::OwnTriggersFrom ownSources() const;
    // The sample up to which it may take an own trigger (othersSettledSample).
    BlockAcquisition::OwnTriggersUpTo ownUpTo() const;
    // Takes an own trigger, or a force, on the combination's line (claimOwnTrigger, claimForcedTrigger).
    BlockAcquisition::ClaimOwn ownClaim() const;
    BlockAcquisition::ClaimForce forceClaim() const;
    void takeTrigger(const BlockStep& step, std::vector<uint8_t>& events);

    // Its steps let the register, memory and force requests waiting for it in first.
    mutable CallersFirstMutex mutex_;
    BlockAcquisition block_;
    Vk7SetUpReading reading_;
    std::optional<CombinationPort> combination_;
    std::vector<int> channelOfMemory_;
    Vk7SegmentRegisters triggerRegisters_;
    struct Edge {
        int input;
        double seconds;
        bool rising;
    };
    std::vector<Edge> edges_;
    std::vector<Vk7SegmentRegisters> segments_;
    std::vector<uint64_t> segmentStarts_;
    std::size_t readSegment_ = 0;
    std::vector<Vk7TriggerInstant> triggerInstants_;
    std::optional<CombinationDrive> heard_;  // the drive that triggered the segment that runs
};

}  // namespace Marlix::Emulator
