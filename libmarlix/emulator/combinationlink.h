#pragma once
// What the cables between the combination lines of VK7 and VK8 instruments carry besides the lines
// (cablelines.h), among the instruments in combined mode: a member's clock output reaches every
// other member's external clock input; the master's start starts the slaves, which wait for it,
// and every member samples on a common grid of whole sample periods from emulated second 0
// (scenarioclock.h), so that members at one sample frequency sample at the same instants; and
// the first own trigger of a member (a channel, an input, forced or timed out) triggers every
// other member at the same instant. Since every member starts sampling at the master's start,
// stamp counters that count samples from a member's start agree among the members.
//
// Members share their time only on clocks in real time at one time scale.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Marlix::Emulator {

class CombinationLink;

class CombinationMember {
  public:
    virtual ~CombinationMember() = default;
    // The cables put it in a combination, or in none (null); the cabling keeps the link, which keeps
    // its members: a member holds it weakly.
    virtual void joinCombination(const std::shared_ptr<CombinationLink>& link) = 0;
    // The clock at its external clock input from now on; nothing: none.
    virtual void clockArrives(std::optional<double> hertz) = 0;
};


// The grid sample at or after an emulated second.
uint64_t gridSampleAt(double seconds, double sampleFrequency);

class CombinationLink {
  public:
    explicit CombinationLink(std::vector<std::shared_ptr<CombinationMember>> members);
    CombinationLink(const CombinationLink&) = delete;
    CombinationLink& operator=(const CombinationLink&) = delete;

    const std::vector<std::shared_ptr<CombinationMember>>& members() const { return members_; }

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

    // A member's own trigger at this emulated second.
    void drive(const CombinationMember& from, double seconds);
    // The first emulated second at or after this one at which another member triggered on its own.
    std::optional<double> triggerFrom(const CombinationMember& at, double seconds) const;

  private:
    struct Drive {
        const CombinationMember* from;
        double seconds;
    };
    // Enough for the measurements that may still await a drive; older ones are forgotten.
    static constexpr std::size_t kDrivesKept = 64;

    const std::vector<std::shared_ptr<CombinationMember>> members_;
    mutable std::mutex mutex_;
    std::deque<Drive> drives_;
    Start start_;
    std::vector<std::optional<double>> clockOutputs_;  // per member
};

// A member's place in the combination its cables make, which its chips' callbacks may still reach
// while the member goes.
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
