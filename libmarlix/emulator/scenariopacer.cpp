#include "emulator/scenariopacer.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr auto kPacerPeriod = std::chrono::milliseconds(1);
constexpr auto kMeasuringPeriod = std::chrono::microseconds(100);

}  // namespace

ScenarioPacer::ScenarioPacer(std::shared_ptr<ScenarioClock> clock, Step step, Due due, WaitsForReader waits)
    : thread_(pace, std::move(clock), std::move(step), std::move(due), std::move(waits), state_) {}

ScenarioPacer::~ScenarioPacer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // it holds only its own state from here on and ends at once
    else
        thread_.join();
}

void ScenarioPacer::wake() {
    wake(*state_);
}

std::function<void()> ScenarioPacer::waker() const {
    return [weak = std::weak_ptr<State>(state_)] {
        if (const auto state = weak.lock())
            wake(*state);
    };
}

void ScenarioPacer::wake(State& state) {
    {
        std::lock_guard lock(state.mutex);
        state.woken = true;
    }
    state.changed.notify_all();
}

void ScenarioPacer::pace(std::shared_ptr<ScenarioClock> clock, Step step, Due due, WaitsForReader waits,
                         std::shared_ptr<State> state) {
    using SteadyClock = std::chrono::steady_clock;
    constexpr double kPeriodSeconds = std::chrono::duration<double>(kPacerPeriod).count();
    // The default slack of 50 us would make every foreseen end that much late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A measurement runs on a clock that jumps: its next period comes without waiting. Its
    // samples are computed as the clock passes them, so a period at a time keeps each step small.
    // A stream whose reader has yet to make room holds the instrument where it stands.
    const auto waitsForReader = [&] { return waits && waits(); };
    bool pending = false;
    bool running = false;
    bool waiting = false;
    constexpr SteadyClock::time_point kNotForeseen = SteadyClock::time_point::max();
    SteadyClock::time_point dueAt = kNotForeseen;
    const auto interrupted = [&] { return state->stopping || std::exchange(state->woken, false); };
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (!running || waiting) {
            const SteadyClock::time_point now = SteadyClock::now();
            // Still a step a period while an end is foreseen, for what else the instrument does.
            const SteadyClock::time_point until =
                dueAt != kNotForeseen ? std::min(dueAt, now + kPacerPeriod)
                                      : now + (pending && !waiting ? kMeasuringPeriod : kPacerPeriod);
            state->changed.wait_until(lock, until, interrupted);
        }
        if (state->stopping)
            break;
        lock.unlock();
        // While the reader has yet to make room there is no step: the clock passes real time
        // meanwhile, and a step would work out more of a stream nobody reads.
        if (!(running && waitsForReader())) {
            if (running)
                clock->jumpAs(state.get(), kPeriodSeconds);
            pending = step();
            running = pending && clock->jumps();
            if (!running)
                clock->rest(state.get());
        }
        waiting = running && waitsForReader();
        dueAt = kNotForeseen;
        if (pending && !running && due)
            if (const std::optional<double> seconds = due())
                dueAt = clock->realTimeOf(*seconds);
        lock.lock();
    }
    clock->rest(state.get());
}

}  // namespace Marlix::Emulator
