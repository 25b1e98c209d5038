#pragma once
// The trigger bus that cables between "EXT 1" connectors make of VK1 and VK2 instruments
// (cabling.h). A member in combined mode whose own trigger fires (a channel or input trigger, a
// forced trigger or its time-out) drives the bus; every other member in combined mode that enables
// its combined trigger triggers from it after the output delay of the driving model's "EXT 1" path
// and the input delay of its own, in whole sample periods. A test may drive the bus from outside,
// which adds no output delay.
//
// Every member holds the bus while no block measurement of its own is armed (set up, past its
// hold-off, not yet complete); a member in combined mode takes none of its own triggers before the
// bus is let go, once every member is armed. So the members that the library starts one after the
// other hear whichever of them triggers first, also when the first one started would trigger at
// once, and members that trigger at once take their first samples at the same instant. An
// instrument on the bus that is never armed (one outside the combination) holds it for good: the
// combination then triggers only from outside.
//
// Each emulated member works out its samples at its own pace. A member in combined mode takes an
// own trigger only once every other armed member has settled that it has none before, nor one on
// the same sample that wins the tie as on one instrument (a force taken beats a channel, a channel
// beats the time-out): its scan has passed that instant, and a force or a time-out can come there
// no more. A forced trigger waits a little for the others to settle up to its instant before it
// answers. Once a member's own trigger has taken the record, the others' own triggers that come
// after it take nothing: they follow it over the bus. A member that does not listen to the bus
// (a VK2 that runs free at a time-out of 0) can follow none: its own trigger wins every tie. So
// whichever member triggers first on the instruments triggers first here too, a record's flags name
// one trigger, and a force that another member's trigger beat answers false.
//
// Members in combined mode take their samples on the bus's grid, whole sample periods from emulated
// second 0 (scenarioclock.h), so that members at one sample frequency sample at the same instants.
// Members whose clocks jump (TimeScale=0) share one clock (busMemberClock), and so their time.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/recentlog.h"

namespace Marlix::Emulator {

class TriggerBus;

enum class BusModel { vk1, vk2 };

class TriggerBusMember {
  public:
    virtual ~TriggerBusMember() = default;
    // The cables put it on the bus, or on none (null); the cabling keeps the bus, which keeps its
    // members: a member holds it weakly.
    virtual void joinBus(const std::shared_ptr<TriggerBus>& bus) = 0;
};

// Sample periods of a model's "EXT 1" path out to the bus and in from it.
uint64_t busOutputDelay(BusModel model);
uint64_t busInputDelay(BusModel model);

class TriggerBus {
  public:
    explicit TriggerBus(std::vector<std::shared_ptr<TriggerBusMember>> members);
    TriggerBus(const TriggerBus&) = delete;
    TriggerBus& operator=(const TriggerBus&) = delete;

    const std::vector<std::shared_ptr<TriggerBusMember>>& members() const { return members_; }

    // A member's own trigger at this emulated second drives the bus, samplePeriod its own.
    void drive(const TriggerBusMember& from, BusModel model, double seconds, double samplePeriod);
    // The test bench's knob: the bus is driven at this emulated second as if from outside.
    void driveFromOutside(double seconds);
    // The first emulated second at or after this one at which a member of the model triggers from a
    // drive of another; nothing while none has come.
    std::optional<double> triggerFrom(const TriggerBusMember& at, BusModel model, double seconds,
                                      double samplePeriod) const;

    // A member's block measurement is armed from this emulated second on, until it ends.
    void arm(const TriggerBusMember& member, double seconds);
    void disarm(const TriggerBusMember& member);
    // The first emulated second at or after this one at which every member was armed; nothing while
    // one still holds the bus.
    std::optional<double> letGoAt(double seconds) const;

    // Where an armed member has settled its own triggers: none before the emulated second
    // (infinity: none to come), nor one there that ranks before rank (tieRank); taken: its own
    // trigger there took the record. Armed, it has settled up to its arming.
    struct Settled {
        double seconds = 0.0;
        int rank = 0;
        bool taken = false;
    };
    // As far as the member has worked out its samples; its own trigger that took the record stands
    // until it is armed anew.
    void settle(const TriggerBusMember& member, Settled settled);
    // The least of those among the other members; infinity when none holds back.
    Settled othersSettled(const TriggerBusMember& member) const;
    // Waits until the other armed members have settled up to seconds, or one has taken the record,
    // or until the deadline; false at the deadline.
    bool awaitOthersSettled(const TriggerBusMember& member, double seconds,
                            std::chrono::steady_clock::time_point deadline) const;

  private:
    struct Drive {
        const TriggerBusMember* from;  // null: from outside
        double seconds;                // as it reaches the bus
    };
    // Enough for the measurements that may still await a drive; older ones are forgotten.
    static constexpr std::size_t kDrivesKept = 64;

    void record(Drive drive);
    Settled othersSettledLocked(const TriggerBusMember& member) const;

    const std::vector<std::shared_ptr<TriggerBusMember>> members_;
    mutable std::mutex mutex_;
    std::deque<Drive> drives_;
    std::map<const TriggerBusMember*, double> armed_;    // since when
    std::map<const TriggerBusMember*, Settled> settled_;  // of the armed members, and a record taken
    mutable std::condition_variable settledChanged_;
    std::deque<double> letGo_;  // as many as drives_
};

// Where a member's trigger stood in its memory, and whether the bus triggered it.
struct BusTriggerRecord {
    uint64_t memoryPosition = 0;
    bool overBus = false;
    bool operator==(const BusTriggerRecord&) const = default;
};

// A member's side of the bus: its "EXT 1" connector, and the block measurement it arms.
class TriggerBusPort {
  public:
    TriggerBusPort(const TriggerBusMember& owner, BusModel model) : owner_(owner), model_(model) {}

    void join(const std::shared_ptr<TriggerBus>& bus);
    std::shared_ptr<TriggerBus> bus() const;

    struct Arming {
        double setUpTime = 0.0;  // emulated seconds
        double sampleFrequency = 0.0;
        bool combined = false;  // the set-up's combined mode
        bool listens = false;   // it enables the combined trigger
        uint64_t lateSamples = 0;  // its own combined path stores a member triggered over the bus late
        uint64_t armSamples = 0;   // from its start until it takes a trigger
    };
    // A block measurement set up: returns the emulated second it starts sampling at, on the bus's
    // grid in combined mode.
    double arm(const Arming& arming);
    // The measurement ended, was stopped or set up anew.
    void disarm();
    // The trigger from the bus at or after the arm sample, named as the model's source.
    std::optional<BlockTrigger> trigger(uint64_t armSample, int modelSource) const;
    // The first sample at or after the arm sample at which the measurement's own triggers count:
    // in combined mode on a bus, where the bus is let go; nothing while it is held.
    std::optional<uint64_t> ownTriggersFrom(uint64_t armSample) const;
    // The measurement triggered at this sample since its start; its own trigger drives the bus in
    // combined mode, and has taken the record. Logged with the memory position (recentlog.h).
    void triggered(const BlockTrigger& trigger, bool overBus, uint64_t memoryPosition);

    // How far the measurement may take an own trigger now (OwnTriggersUpTo): nothing outside
    // combined mode or while no other member holds back.
    std::optional<OwnTriggersBound> othersSettled() const;
    // Whether another member's own trigger has taken the record before an own one there.
    bool beaten(uint64_t sample, BlockTrigger::Source source) const;
    // How far the measurement has settled its own triggers (BlockAcquisition::ownBound); nothing:
    // none to come. Never past a forced trigger on its way.
    void settle(std::optional<OwnTriggersBound> bound);
    // A forced trigger asked for at the emulated second now: the emulated second it takes effect,
    // never before what the measurement has settled, once the others have settled up to it or a
    // short wait has passed. Until forceDone the measurement settles no further.
    double forceComing(double now);
    void forceDone();
    std::vector<BusTriggerRecord> triggerLog() const;

  private:
    const TriggerBusMember& owner_;
    const BusModel model_;
    mutable std::mutex mutex_;
    std::weak_ptr<TriggerBus> bus_;
    Arming arming_;
    double start_ = 0.0;
    bool armed_ = false;
    TriggerBus::Settled settled_;        // as last told to the bus
    std::optional<double> forceComing_;  // seconds
    RecentLog<BusTriggerRecord> log_;
};

// What a block measurement has settled of its own triggers at the emulated second now
// (TriggerBusPort::settle): a measurement that awaits its trigger may yet be forced from now on.
std::optional<OwnTriggersBound> settledOwnTriggers(const BlockAcquisition& block, double now);

}  // namespace Marlix::Emulator
