#pragma once
// The emulated seconds of a scenario's instrument: real seconds divided by the time scale (real
// seconds per emulated second). At a time scale of 0 emulated time follows real time and is moved
// ahead by whoever knows that nothing waits for real time to pass. Every clock counts from the first
// one the process made, so that instruments on one trigger bus at one time scale share their time.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace Marlix::Emulator {

class ScenarioClock {
  public:
    // Throws std::invalid_argument for a negative or non-finite scale.
    explicit ScenarioClock(double timeScale);

    double now() const;
    bool jumps() const { return timeScale_ == 0.0; }
    // Only for a clock that jumps; the emulated time never goes back.
    void jump(double seconds);
    // A jump that one of the instruments sharing the clock asks for while it measures: the clock
    // moves as far as the one that asked least since it began, so that none runs ahead of what
    // another has yet to work out. rest() when it measures no more.
    void jumpAs(const void* jumper, double seconds);
    void rest(const void* jumper);
    // Only for a clock that does not jump: the real time at which now() reaches these seconds.
    std::chrono::steady_clock::time_point realTimeOf(double seconds) const;

  private:
    const double timeScale_;
    const std::chrono::steady_clock::time_point start_;
    void moveToLeastAsked();

    std::atomic<double> ahead_{0.0};
    std::mutex jumpersMutex_;
    std::map<const void*, double> asked_;  // by each jumper that measures, ahead_ included
};

// The clock of an instrument that may go on a trigger bus (triggerbus.h) or into a combination
// (combinationlink.h). At a scale of 0 it is one clock for all of them while any holds it: a
// member's jumps are the others' too, so that a trigger one member drives reaches the others at
// the time it happened, however long each waited before.
std::shared_ptr<ScenarioClock> busMemberClock(double timeScale);

}  // namespace Marlix::Emulator
