#pragma once
// Moves a scenario's emulated instrument on every millisecond of its clock (scenarioclock.h), so
// that the library's measurements complete as on an instrument, whatever the model. On a clock
// that jumps, a measurement that runs is carried on to its end at once, the clock moving ahead
// with it, and a stream as fast as its reader makes room for it; on a clock in real time, a measurement that runs is moved on every tenth of a
// millisecond, or when the instrument foresees its end, then, so that it ends about when it would
// on an instrument.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "emulator/scenarioclock.h"

namespace Marlix::Emulator {

class ScenarioPacer {
  public:
    // One step of the instrument, on the pacer's thread: true while a measurement runs. The step
    // may let the instrument, and with it this pacer, go.
    using Step = std::function<bool()>;
    // After a step that left a measurement running: the emulated time at which the next step
    // ends something; nothing when not foreseen.
    using Due = std::function<std::optional<double>()>;
    // Whether the instrument's stream waits for its reader to make room: a clock that jumps then
    // stands still until wake() or the end of the period.
    using WaitsForReader = std::function<bool()>;

    ScenarioPacer(std::shared_ptr<ScenarioClock> clock, Step step, Due due = {}, WaitsForReader waits = {});
    // Stops the thread; called from the step itself, it lets the thread end on its own.
    ~ScenarioPacer();
    ScenarioPacer(const ScenarioPacer&) = delete;
    ScenarioPacer& operator=(const ScenarioPacer&) = delete;

    // A step now rather than at the end of the period: a measurement was set up.
    void wake();
    // wake() for those that may outlive the pacer.
    std::function<void()> waker() const;

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
        bool woken = false;
    };

    static void wake(State& state);
    static void pace(std::shared_ptr<ScenarioClock> clock, Step step, Due due, WaitsForReader waits,
                     std::shared_ptr<State> state);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

// Paces an instrument with advance() and isPending(), and nextDue() where it has one, that the
// pacer holds only for one step at a time: its owner may let it go in the middle of a measurement.
// An instrument that streams into a driver's ring has its stream paced by the reader on a clock
// that jumps, which has no real time to keep.
template <class Instrument>
std::unique_ptr<ScenarioPacer> pacerFor(std::shared_ptr<ScenarioClock> clock,
                                        const std::shared_ptr<Instrument>& instrument) {
    const std::weak_ptr<Instrument> weak = instrument;
    ScenarioPacer::Due due;
    if constexpr (requires(const Instrument& held) { held.nextDue(); })
        due = [weak]() -> std::optional<double> {
            const auto held = weak.lock();
            return held ? held->nextDue() : std::nullopt;
        };
    constexpr bool streams = requires(Instrument & held) {
        held.paceStreamsByReader(std::function<void()>());
        held.streamWaitsForReader();
    };
    ScenarioPacer::WaitsForReader waits;
    if constexpr (streams)
        waits = [weak] {
            const auto held = weak.lock();
            return held && held->streamWaitsForReader();
        };
    const bool jumps = clock->jumps();
    auto pacer = std::make_unique<ScenarioPacer>(
        std::move(clock),
        [weak] {
            const auto held = weak.lock();
            if (!held)
                return false;
            held->advance();
            return held->isPending();
        },
        std::move(due), std::move(waits));
    if constexpr (streams)
        if (jumps)
            instrument->paceStreamsByReader(pacer->waker());
    return pacer;
}

}  // namespace Marlix::Emulator
