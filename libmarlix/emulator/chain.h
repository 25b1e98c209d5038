#pragma once
// Instruments joined by cables (cabling.h): in combination they share the master's sample clock and
// the combination trigger. The member at distance 0 is the master; its start starts the chain clock,
// and a slave samples on it from the later of its own start and the master's; a slave armed while
// the master measures nothing waits for the master's next start. The first member whose
// own trigger fires triggers every other member, each after the delays of the cables between them;
// a member whose own trigger comes before that takes its own.
//
// Positions along the chain are the members' order, which is the cable order of a chain cabled in
// a row of rising serial numbers.
//
// The chain moves its members on together: a clock paces it (InstrumentClock), or a test steps it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "emulator/steppable.h"

namespace Marlix::Emulator {

class MeasuringInstrument;

class Chain : public Steppable {
  public:
    explicit Chain(std::vector<std::shared_ptr<MeasuringInstrument>> members);
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    const std::vector<std::shared_ptr<MeasuringInstrument>>& members() const { return members_; }

    // Completes the block measurements once a member's own trigger has come, and writes the next
    // stream block of every streaming member; nothing before the master has started.
    bool step() override;
    std::optional<double> secondsToNextStep() const override;
    void setArmedCallback(std::function<void()> armed) override;

    // Where the chain clock stands: the master's latest start (epoch) and the samples since.
    struct Clock {
        uint64_t epoch = 0;
        uint64_t sample = 0;
        bool masterRuns = false;
    };
    Clock clock() const;
    // The master's set-up: the clock starts again from sample 0. Returns the new epoch.
    uint64_t masterStarts();
    // The master's measurement of that epoch ended: slaves armed from now on wait for its next start.
    void masterStops(uint64_t epoch);
    // A member was armed or triggered: the clock pacing the chain looks again.
    void armed();

    // The test bench's knobs. Whole periods of the chain clock the combination trigger takes per
    // cable; the sync edge comes that many and a half periods after the master's clock started, at
    // the same chain sample on every member (measuringinstrument.h: the members' samples are late).
    void setCableDelay(uint64_t periods);
    void setSyncEdge(uint64_t periods);

  private:
    const std::vector<std::shared_ptr<MeasuringInstrument>> members_;
    mutable std::mutex mutex_;
    std::function<void()> armedCallback_;
    Clock clock_;
    uint64_t cableDelay_ = 0;
    uint64_t syncEdge_ = 100;
};

}  // namespace Marlix::Emulator
