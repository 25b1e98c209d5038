#pragma once
// The emulated VK8's block measurement on the shared one (blockacquisition.h): from the emulated
// time of the start command it samples the active channels into the sample memory, nothing valid
// before sample 48. After the hold-off (from the start) it awaits its trigger records, the EXT
// inputs of the set-up, a forced trigger or the time-out, and in combined mode the other members'
// own triggers (which its own triggers in turn), then takes the post-trigger samples.
// Register 8 reports 0x02 once the trigger is found and 0x04 once the record is complete; the
// trigger's registers are those of vk8triggerregisters.h. A completed measurement's record comes
// out due: its samples are worked out under no lock, the board writes them into its sample memory,
// and only then does complete() show the record complete, unless a stop or start came meanwhile.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/combinationlink.h"
#include "emulator/vk8/vk8setupreading.h"
#include "emulator/vk8/vk8triggerregisters.h"

namespace Marlix::Emulator {

inline constexpr uint8_t kVk8StatusTriggered = 0x02;
inline constexpr uint8_t kVk8StatusComplete = 0x04;

struct Vk8AcquisitionPlan {
    Vk8SetUpReading reading;
    double startTime = 0.0;                               // emulated seconds of the start command
    uint64_t memorySamples = 0;                           // per channel
    std::array<InputStageSettings, kVk8Channels> stages;  // of the active channels
    std::array<ChannelInput, kVk8Channels> inputs;
    std::optional<CombinationPort> combination;       // in combined mode
    std::optional<CombinationStreamPace> streamPace;  // kept to in combined stream mode
};

// A channel's samples from a position of its memory on.
struct Vk8ChannelRecord {
    uint8_t channel = 0;
    uint64_t firstPosition = 0;
    std::vector<uint16_t> words;
};

// A completed measurement's record, due to be worked out. The finished measurement's memory is
// the record's alone: the acquisition touches no more of it than its plan and whether it runs, and
// a start puts a new measurement in its place.
class Vk8RecordDue {
  public:
    // Takes long at high rates; under no lock.
    std::vector<Vk8ChannelRecord> records() const;

  private:
    friend class Vk8Acquisition;
    std::shared_ptr<BlockAcquisition> block_;
    uint64_t triggerSample_ = 0;
    std::vector<uint8_t> channelOfMemory_;
    uint64_t epoch_ = 0;
};

struct Vk8Progress {
    uint32_t statusChanges = 0;          // each one an event code 1
    std::optional<Vk8RecordDue> record;  // of a measurement that completed
};

class Vk8Acquisition {
  public:
    // False, with the reason, for a stream set-up.
    bool start(Vk8AcquisitionPlan plan, std::string& error);
    void stop();
    // A start command's end of what ran before: its status and trigger go with it, so that a slave
    // waiting for its master's start reports nothing of the measurement before.
    void stopForStart();
    // A forced trigger at the emulated time now; true when a measurement awaited its trigger.
    bool force(double now);
    // An edge on "EXT 1" or "EXT 2" (input 0 or 1) at an emulated time, which may lie ahead.
    void fireExternal(int input, double seconds, bool rising);
    // Whether a measurement runs or its record is due.
    bool pending() const;
    // From the next start on (BlockAcquisition::deferSamples).
    void deferSamples(bool defer);

    // Runs the measurement on to the emulated time now.
    Vk8Progress advance(double now);
    // Shows the record of a measurement that completed as complete, once its samples are in the
    // sample memory; false, and nothing shown, when a stop or start came since advance gave it.
    bool complete(const Vk8RecordDue& record);
    // Register 8's status bits, and the trigger's registers once it is found (0 before); nothing
    // for the registers it does not answer or before the first start.
    std::optional<uint8_t> registerByte(uint16_t address) const;

  private:
    std::optional<BlockTrigger> externalTrigger(uint64_t arm) const;
    // The sample from which the measurement's own triggers count (ownTriggersFrom).
    BlockAcquisition::OwnTriggersFrom ownSources() const;
    // The sample up to which it may take an own trigger (othersSettledSample).
    BlockAcquisition::OwnTriggersUpTo ownUpTo() const;
    // Takes an own trigger, or a force, on the combination's line (claimOwnTrigger, claimForcedTrigger).
    BlockAcquisition::ClaimOwn ownClaim() const;
    BlockAcquisition::ClaimForce forceClaim() const;
    void takeTrigger(const BlockTrigger& found);
    Vk8RecordDue recordDue();

    mutable std::mutex mutex_;
    // Each start's own: the record of the one before may still be worked out from its memory.
    std::shared_ptr<BlockAcquisition> block_ = std::make_shared<BlockAcquisition>();
    bool defer_ = false;  // for the next start
    // Counts the stops and starts: a record due from before one comes too late.
    uint64_t epoch_ = 0;
    std::optional<uint64_t> due_;  // the epoch of the record due
    bool started_ = false;
    Vk8SetUpReading reading_;
    std::optional<CombinationPort> combination_;
    Vk8TriggerLayout layout_;
    std::vector<uint8_t> channelOfMemory_;
    uint8_t status_ = 0;
    bool forced_ = false;
    std::optional<uint64_t> triggerSample_;
    std::map<uint16_t, uint8_t> triggerBytes_;
    struct Edge {
        int input;
        double seconds;
        bool rising;
    };
    std::vector<Edge> edges_;
};

}  // namespace Marlix::Emulator
