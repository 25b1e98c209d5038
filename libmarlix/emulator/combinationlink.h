#pragma once
// What the cables between the combination lines of VK7 and VK8 instruments carry besides the lines
// (cablelines.h), among the instruments in combined mode: a member's clock output reaches every
// other member's external clock input; the master's start starts the slaves, which wait for it,
// and every member samples on a common grid of whole sample periods from emulated second 0
// (scenarioclock.h), so that members at one sample frequency sample at the same instants; and
// the first own trigger of a member (a channel, an input, forced or timed out) triggers every
// other member at the same instant. Each emulated member works out its samples at its own pace: a
// member takes an own trigger only once every other member has settled that it has none before,
// so that whichever comes first on the instruments comes first here too; a forced trigger once
// answered takes the line, and no other member's own trigger takes that record, which the force
// has been promised. Since every member starts sampling at the master's start,
// stamp counters that count samples from a member's start agree among the members.
//
// In a combination of both families, a member triggered through the combination by a member of
// the other family stamps its trigger c samples off the sample its trigger position names (c = 20
// up to 10 MHz, 19 up to 50 MHz, 18 above; a VK7 earlier, a VK8 later), and every member so
// triggered stamps it the difference of the two trigger-point granularities later; a VK8 so
// triggered does that among VK8 alone too: values of our own for the pipelines of the two
// families, which the alignment takes off.
//
// Members share their time on clocks in real time at one time scale, and on the one clock that jumps
// (busMemberClock), which moves only as far as the member that asked least: a member that waits
// cheaply for another's settled triggers would otherwise run its time far ahead of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Marlix::Emulator {

class CombinationLink;

enum class CombinationFamily { vk7, vk8 };

class CombinationMember {
  public:
    virtual ~CombinationMember() = default;
    virtual CombinationFamily family() const = 0;
    // The cables put it in a combination, or in none (null); the cabling keeps the link, which keeps
    // its members: a member holds it weakly.
    virtual void joinCombination(const std::shared_ptr<CombinationLink>& link) = 0;
    // The clock at its external clock input from now on; nothing: none.
    virtual void clockArrives(std::optional<double> hertz) = 0;
};


// A member's own trigger as the others hear it.
struct CombinationDrive {
    double seconds = 0.0;
    CombinationFamily family = CombinationFamily::vk7;
    uint32_t granularity = 1;  // of the driving member's trigger points, in samples
};

// How many samples before the sample its trigger position names a member triggered by a drive
// stamps its trigger, for a combination of both families.
int64_t combinationStampLead(const CombinationDrive& drive, CombinationFamily family, uint32_t granularity,
                             double sampleFrequency);

// A trigger stamp moved by a number of samples on the stamp counters' period of 65535.
uint16_t stampShifted(uint16_t stamp, int64_t samples);

// The grid sample at or after an emulated second.
uint64_t gridSampleAt(double seconds, double sampleFrequency);

class CombinationLink {
  public:
    explicit CombinationLink(std::vector<std::shared_ptr<CombinationMember>> members);
    CombinationLink(const CombinationLink&) = delete;
    CombinationLink& operator=(const CombinationLink&) = delete;

    const std::vector<std::shared_ptr<CombinationMember>>& members() const { return members_; }
    // The member's place in the order of the members, which is the cable order of a chain cabled
    // in a row of rising serial numbers.
    std::size_t positionOf(const CombinationMember& member) const;

    // A member's clock output carries this clock from now on (nothing: off); the others hear of it.
    // Call it under no lock the members take.
    void clockOutput(const CombinationMember& from, std::optional<double> hertz);

    // The master starts a measurement at this emulated second; returns the start's number.
    uint64_t masterStarts(double seconds);
    struct Start {
        uint64_t number = 0;  // 0: the master has not started since the link was made
        double seconds = 0.0;
    };
    Start lastStart() const;

    // A member's measurement started at startSeconds takes its own triggers from armSeconds on; it
    // has settled none of them yet.
    void arm(const CombinationMember& member, double startSeconds, double armSeconds);
    // A member's measurement started at startSeconds has no own trigger before this emulated second
    // (infinity: none to come), as far as it has worked out its samples.
    void settle(const CombinationMember& member, double startSeconds, double seconds);
    // The least of those seconds among the other members of that start; infinity when none holds back.
    double othersSettled(const CombinationMember& member, double startSeconds) const;
    // The emulated second from which every member's measurement started at startSeconds is armed;
    // nothing while one of them is not yet.
    std::optional<double> allArmedAt(double startSeconds) const;

    // A member's stream of the start of that number: it joins having handed on nothing, reaches
    // seconds after the start, and leaves. One that leaves having handed on nothing never streamed
    // and holds nothing back; one that handed on samples ended there, and the others of its start
    // go no further: they sample on one clock with it, and what they held back is no backlog.
    void streamJoins(const CombinationMember& member, uint64_t start);
    void streamReached(const CombinationMember& member, uint64_t start, double seconds);
    void streamLeaves(const CombinationMember& member, uint64_t start);
    void streamLeaves(const CombinationMember& member);
    // The least seconds any other member's stream of that start has reached; nothing: none streams.
    std::optional<double> othersStreamed(const CombinationMember& member, uint64_t start) const;

    // Whether its members are of both families.
    bool mixed() const;
    // A member takes its own trigger at this emulated second and drives it to the others, in one
    // step with the check that no other member has taken the line in that start and that every
    // other has settled its own triggers up to it (within slack seconds): false, and nothing driven,
    // when it must not take it. A member whose forced trigger holds the line takes it at once.
    bool claim(const CombinationMember& from, double startSeconds, double seconds, uint32_t granularity,
               double slack);
    // A forced trigger of a member takes the line in that start unless another member's own trigger
    // has: from then on no other member takes an own trigger there, so the force takes the record.
    bool claimForce(const CombinationMember& from, double startSeconds);
    // allArmedAt for a member's own triggers: nothing once another member has taken the line.
    std::optional<double> ownTriggersAt(const CombinationMember& member, double startSeconds) const;
    // The first own trigger of another member at or after this emulated second.
    std::optional<CombinationDrive> triggerFrom(const CombinationMember& at, double seconds) const;

  private:
    struct Drive {
        const CombinationMember* from;
        CombinationDrive drive;
    };
    // Enough for the measurements that may still await a drive; older ones are forgotten.
    static constexpr std::size_t kDrivesKept = 64;

    const std::vector<std::shared_ptr<CombinationMember>> members_;
    mutable std::mutex mutex_;
    std::deque<Drive> drives_;
    Start start_;
    std::vector<std::optional<double>> clockOutputs_;  // per member
    struct Armed {
        double startSeconds = 0.0;
        double armSeconds = 0.0;
        double settledSeconds = 0.0;
        bool tookLine = false;  // its own trigger or its force takes the record
    };
    std::vector<std::optional<Armed>> armed_;  // per member, of its last measurement
    // Under the lock: whether another member than the one at self took the line in that start.
    bool lineTakenByOther(std::size_t self, double startSeconds) const;
    double othersSettledLocked(std::size_t self, double startSeconds) const;
    struct Streamed {
        uint64_t start = 0;
        double seconds = 0.0;
        bool ended = false;
    };
    // Under the lock.
    void endStream(std::optional<Streamed>& stream);
    std::vector<std::optional<Streamed>> streams_;  // per member, of its stream
};

// A member's place in the combination its cables make, which its chips' callbacks may still reach
// while the member goes.
// A combined measurement's side of the link: it hears the other members' own triggers and tells its
// own.
struct CombinationPort {
    // The first own trigger of another member at or after this emulated second.
    std::function<std::optional<CombinationDrive>(double seconds)> triggerFrom;
    // CombinationLink::claim and claimForce for its measurement started at startSeconds.
    std::function<bool(double startSeconds, double seconds, uint32_t granularity, double slack)> claim;
    std::function<bool(double startSeconds)> claimForce;
    // Its measurement started at startSeconds takes its own triggers from armSeconds on.
    std::function<void(double startSeconds, double armSeconds)> arm;
    // From when its own triggers count in that start: every member is armed and no other has taken
    // the line; nothing while one is not armed or once another has.
    std::function<std::optional<double>(double startSeconds)> ownTriggersAt;
    // Its measurement started at startSeconds has no own trigger before these seconds.
    std::function<void(double startSeconds, double seconds)> settle;
    // Before when every other member's measurement of that start has settled its own triggers.
    std::function<double(double startSeconds)> othersSettled;
    bool mixed = false;  // the combination holds both families
};

// The port of a member on a link, which it holds weakly.
CombinationPort portOn(const std::shared_ptr<CombinationLink>& link, const CombinationMember& member);

// A member's stream in one start of the master, on the link, which it holds weakly. The members
// sample on one clock, so their streams never part; an emulated member that works out its samples
// slower than its clock runs holds the others back, and none fills its ring ahead of a slower one.
struct CombinationStreamPace {
    // Its samples are handed on up to this many seconds after the start.
    std::function<void(double seconds)> reached;
    // How far every other member's stream of that start has handed on its samples, in seconds after
    // the start; nothing when no other member streams in it.
    std::function<std::optional<double>()> othersReached;
    // It streams no more (see CombinationLink::streamLeaves).
    std::function<void()> leaves;
};

// Joins the member's stream to the start of that number; it has handed on nothing yet.
CombinationStreamPace streamPaceOn(const std::shared_ptr<CombinationLink>& link,
                                   const CombinationMember& member, uint64_t start);

// The sample from which a measurement's own triggers count: in a combination none before every
// member is armed, so that the first own trigger of any member reaches all the others; nothing
// while one is not, or once another member has taken the line. Without a combination, the arm
// sample.
std::optional<uint64_t> ownTriggersFrom(const std::optional<CombinationPort>& port, double startSeconds,
                                        double sampleFrequency, uint64_t armSample);

// The sample before which every other member of the measurement's start has settled its own
// triggers; nothing when none holds back, or without a combination.
std::optional<uint64_t> othersSettledSample(const std::optional<CombinationPort>& port, double startSeconds,
                                            double sampleFrequency);
// Tells the other members that the measurement has no own trigger before this sample (nothing:
// none to come).
void settleOwnTriggers(const std::optional<CombinationPort>& port, double startSeconds, double sampleFrequency,
                       std::optional<uint64_t> sample);
// The measurement takes its own trigger at a sample (CombinationLink::claim); without a combination
// nothing asks, and it always may.
bool claimOwnTrigger(const std::optional<CombinationPort>& port, double startSeconds, double sampleFrequency,
                     uint64_t sample, uint32_t granularity);
// A forced trigger of the measurement takes the line (CombinationLink::claimForce); always without a
// combination.
bool claimForcedTrigger(const std::optional<CombinationPort>& port, double startSeconds);

class CombinationSeat {
  public:
    explicit CombinationSeat(const CombinationMember& owner) : owner_(owner) {}

    // Called under no lock the members take; a new link hears of the clock output at once.
    void join(const std::shared_ptr<CombinationLink>& link);
    std::shared_ptr<CombinationLink> link() const;
    // The member's clock output from now on; the link, if any, tells the others.
    void clockOutput(std::optional<double> hertz);

  private:
    const CombinationMember& owner_;
    mutable std::mutex mutex_;
    std::weak_ptr<CombinationLink> link_;
    std::optional<double> clock_;
};

}  // namespace Marlix::Emulator
